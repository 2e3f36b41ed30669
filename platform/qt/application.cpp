/*
 * Routes every event through notify, so that an exception escaping a handler ends in a critical
 * error box instead of ending the program, and so that Enter and Leave events track the widget
 * under the pointer. The current hint comes from that widget: the nearest widget up its parent
 * chain with a non-empty "hint" property gives it, cut to the text after its first "|". The
 * callback set with SetOnHint runs only when that text actually changes.
 */
#include "platform/qt/application.h"

#include "platform/error_text.h"
#include "platform/qt/messages.h"

#include <QEvent>
#include <QFont>
#include <QMessageBox>
#include <QWidget>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The fonts the windows ask for by their Windows names, where the machine has stand-ins.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial Black"), {QStringLiteral("Liberation Sans")});
}

// The cast is static, so the running QCoreApplication instance must have been made as an
// Application.
Application* Application::instance() {
    return static_cast<Application*>(QCoreApplication::instance());
}

QString Application::HintOf(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        const QString hint = widget->property("hint").toString();
        if (!hint.isEmpty())
            return hint;
    }
    return {};
}

// Example: "Save|Writes the file" gives "Writes the file"; a hint with no "|" is returned whole.
QString Application::LongHint(const QString& hint) {
    const auto bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void Application::ShowException(const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
}

void Application::ShowException(const QString& message) {
    const std::string shown = ErrorBoxText(message.toLocal8Bit().toStdString());
    QMessageBox box(QMessageBox::Critical, title_, QString::fromLocal8Bit(shown), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    FitTitle(box);
    box.exec();
}

// trackPointer runs before the event is delivered. After the error box, returning true reports the
// event as handled and event processing goes on.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        trackPointer(receiver, event);
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
        return true;
    }
}

// Follows the pointer by the enter and leave events every widget receives, and recomputes the
// current hint whenever the control under the pointer may have changed.
void Application::trackPointer(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return;
    // A Leave from a widget other than the tracked one is ignored, since the pointer has already
    // entered another. Leaving a window clears the tracked widget; leaving a child falls back to
    // its parent.
    if (event->type() == QEvent::Enter)
        underPointer_ = widget;
    else if (underPointer_ == widget)
        underPointer_ = widget->isWindow() ? nullptr : widget->parentWidget();
    RefreshHint();
}

void Application::RefreshHint() {
    setHint(LongHint(HintOf(underPointer_)));
}

void Application::setHint(const QString& hint) {
    if (hint == hint_)
        return;
    hint_ = hint;
    if (onHint_)
        onHint_();
}

} // namespace platform
