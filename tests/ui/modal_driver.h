#pragma once
// Acts on the next modal dialog from a timer, while the code under test waits in its exec().

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace ui_test {

// Calls `act` with the first modal widget of type T to appear (polled every 10 ms, for up to
// 10 s). Returns a flag that says whether it appeared.
template <typename T> std::shared_ptr<bool> WhenModal(std::function<void(T*)> act) {
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen, ticks] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            act(modal);
        } else if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return seen;
}

struct SeenMessage {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString objectName;
    int width = 0;
};

// Reads the next message box and presses its OK button.
inline std::shared_ptr<SeenMessage> AcceptNextMessage() {
    auto message = std::make_shared<SeenMessage>();
    WhenModal<QMessageBox>([message](QMessageBox* box) {
        message->seen = true;
        message->title = box->windowTitle();
        message->text = box->text();
        message->icon = box->icon();
        message->buttons = static_cast<int>(box->buttons().size());
        message->objectName = box->objectName();
        message->width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    return message;
}

// Moves the pointer over `widget` the way the window system does, through its window, so that
// enter, leave and move events reach the widgets under it.
inline void PointAt(QWidget* widget, QPoint position = QPoint(-1, -1)) {
    if (position == QPoint(-1, -1))
        position = widget->rect().center();
    QWidget* top = widget->window();
    QTest::mouseMove(top->windowHandle(), widget->mapTo(top, position));
    QApplication::processEvents();
}

} // namespace ui_test
