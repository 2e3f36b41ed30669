#pragma once
// The application object: title, the current hint and its event, and the error box that every
// exception leaving an event handler ends in.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

namespace platform {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    static Application* instance();

    // What titles every message box: the window rules give it, from the program's file name.
    QString Title() const { return title_; }
    void SetTitle(QString title) { title_ = std::move(title); }

    // The long part of the hint of the control under the pointer (after the first "|").
    QString Hint() const { return hint_; }
    void SetOnHint(std::function<void()> onHint) { onHint_ = std::move(onHint); }
    // A control's hint lives in its "hint" property; its parents' hints stand in for it.
    static QString HintOf(const QWidget* widget);
    static QString LongHint(const QString& hint);
    // Recomputes the current hint now, as after a change of the hints themselves.
    void RefreshHint();

    // The error box: the message with "." added when needed, an error icon, one OK button.
    void ShowException(const std::exception& error);
    void ShowException(const QString& message);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void trackPointer(QObject* receiver, QEvent* event);
    void setHint(const QString& hint);

    QString title_;
    QString hint_;
    QPointer<QWidget> underPointer_;
    std::function<void()> onHint_;
};

// Runs an event handler; an exception it lets out reaches the error box and the program goes on.
template <typename Handler> void RunHandler(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        Application::instance()->ShowException(error);
    }
}

} // namespace platform
