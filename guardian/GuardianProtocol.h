#pragma once

// The few bytes the tool and its guardian exchange over their one local socket. The tool's end
// closes with the tool, whatever ends it: that closing is the guardian's signal.
namespace guardian {

// Tool to guardian: the guardian's orders were taken and it watches (sent once, at the start).
inline constexpr char Ready = 'R';
// Tool to guardian: the run still goes on; the watchdog starts its count again.
inline constexpr char StillHere = 'w';
// Tool to guardian: the tool switched the output off itself; end without writing to the source.
inline constexpr char OutputOff = 'o';
// Guardian to tool: no word came in time, the guardian switched the output off and ends.
inline constexpr char SwitchedOff = 'S';

} // namespace guardian
