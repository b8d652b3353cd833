// File: compose/ui/qt_event_marshaller.h
//
// Hands fax events from the serial port's dispatch thread to the window's
// thread: Send queues the call on the window and waits for it at most the
// give-up time, Post queues it and returns. A call made on the window's
// thread runs at once. Calls still queued when the window goes are dropped
// with it, so the window must outlive nothing that a queued call touches.
#pragma once

#include <QObject>

#include "faxmodem/session/event_marshaller.h"

namespace orv {

class TQtEventMarshaller : public TEventMarshaller {
 public:
  explicit TQtEventMarshaller(QObject* context) : context_(context) {}
  bool Send(std::function<void()> call, uint32_t giveUpMs) override;
  void Post(std::function<void()> call) override;

 private:
  QObject* context_;
};

}  // namespace orv
