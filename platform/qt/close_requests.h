#pragma once
// A window blocked by a modal one (the progress window over the main window) gets no close
// event when the window manager's close box asks it to close: Qt drops the request. This
// passes such a request on to the window, so that it can cancel what it waits for and close.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace platform {

class BlockedCloseRequests : public QAbstractNativeEventFilter {
public:
    // Installs itself for `window` until destroyed. Does nothing outside X11.
    explicit BlockedCloseRequests(QWidget* window);
    ~BlockedCloseRequests() override;
    BlockedCloseRequests(const BlockedCloseRequests&) = delete;
    BlockedCloseRequests& operator=(const BlockedCloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> window_;
    std::uint32_t wmProtocols_ = 0;
    std::uint32_t wmDeleteWindow_ = 0;
};

} // namespace platform
