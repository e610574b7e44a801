#pragma once

#include "EventLog.h"

// Keeps the event log off while it lives, around commands whose trace lines would only clutter it.
// The log is on again at the end whichever way the scope is left: on, not as it was, because a
// refused command has switched it on for good.
class EventLogOff
{
public:
    EventLogOff() { theEventLog().setEnabled(false); }
    ~EventLogOff() { theEventLog().setEnabled(true); }
    EventLogOff(const EventLogOff&) = delete;
    EventLogOff& operator=(const EventLogOff&) = delete;
};
