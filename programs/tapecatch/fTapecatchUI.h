// The collector's status window as its logic sees it, without Qt: a light and a short-name box for each of up
// to 16 instruments, the connection light, Stop and the log, all field models that the Qt view mirrors.
// It listens to the engine's events, to the data signals of the ticker listeners it gives lights, and to
// the writer notifications of the engine's tickers and timeframes. It registers a small forwarder in its
// place with the tickers, timeframes and ticker listeners, which hold their listeners: the forwarder keeps
// no reference to the window, so the engine's objects never keep it alive. Places are in twips.
// User-interface thread only.
#pragma once
#include "api/core/WriterListener.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "programs/tapecatch/Collector.h"
#include "ui/common/FieldModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tapecatch {

inline constexpr uicommon::OleColor ColorGreen = 0x0000FF00u;
inline constexpr uicommon::OleColor ColorRed = 0x000000FFu;

class fTapecatchUI : public korvane::WriterListener,
                     public DataSignalListener,
                     public std::enable_shared_from_this<fTapecatchUI> {
public:
    static constexpr int32_t MaxLights = 16;
    static constexpr size_t MaxLogLength = 32000;
    // The window's size at the default font, in twips.
    static constexpr int32_t DesignWidth = 5250;
    static constexpr int32_t DesignHeight = 2250;
    // How long a close waits for the writes after stopping the collection.
    static constexpr int32_t CloseWaitMilliseconds = 30000;

    static std::shared_ptr<fTapecatchUI> create();
    fTapecatchUI(const fTapecatchUI&) = delete;
    fTapecatchUI& operator=(const fTapecatchUI&) = delete;
    ~fTapecatchUI() override;

    static std::string Caption() { return "Korvane Tapecatch Version 2.5"; }

    // Takes the engine and its events.
    void tapecatch(std::shared_ptr<Collector> engine);
    const std::shared_ptr<Collector>& tapecatch() const { return engine_; }

    // The window's place and size; the start routine moves it, the view follows Moved.
    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void Move(int32_t left, int32_t top);
    platform::Event<> Moved;
    // Lays the fields out for a font `scale` times the one the window was designed for (1 and up); the
    // window's size grows with it.
    void layOut(double scale);

    int32_t lightsInUse() const { return lightsInUse_; }

    // The user pressed Stop.
    void StopButton_Click();
    // The user closed the window: the collection stops, its writes are waited for (at most
    // CloseWaitMilliseconds on the event loop's clock; what is still pending then is logged), then done
    // runs, once. A Stop before it counts as the stop: its writes are waited for too.
    void close(std::function<void()> done);
    bool closing() const { return closing_; }

    // Appends a line to the log.
    void log(std::string_view message);
    // Each line the log takes: the time, two blanks and the message.
    platform::Event<const std::string&> Logged;

    void notify(const korvane::WriterEvent& ev) override;
    void signalOn(const DataSignalEvent& ev) override;
    void signalOff(const DataSignalEvent& ev) override;

    std::array<uicommon::TextFieldModel, MaxLights> ShortNameText;
    std::array<uicommon::TextFieldModel, MaxLights> DataLightText;
    uicommon::TextFieldModel ConnectionLabel;
    uicommon::TextFieldModel ConnectionStatusText;
    uicommon::TextFieldModel StopButton;
    uicommon::TextFieldModel LogText;

private:
    class Forwarder;
    fTapecatchUI();

    void onConnected();
    void onConnectFailed(const std::string& description);
    void onConnectionClosed();
    void onConnectionToTWSClosed(bool reconnecting);
    void onTickerListenerAdded(const std::shared_ptr<TickerListener>& listener);
    void clearLights();
    void stopEngine();
    void finishClose(bool stored);

    std::shared_ptr<Collector> engine_;
    std::shared_ptr<Forwarder> forwarder_;
    std::vector<platform::Connection> connections_;
    int32_t lightsInUse_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = DesignWidth;
    int32_t height_ = DesignHeight;
    bool closing_ = false;
    bool writesPending_ = false; // stopped by the window, WritesStored not yet heard
    std::function<void()> closed_;
    platform::EventLoop::TimerId closeTimer_ = 0;
};

} // namespace tapecatch
