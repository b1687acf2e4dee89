#pragma once
// The program's console log.
//
//   UseConsoleLog   makes the default logger a coloured terminal sink (standard output, or
//                   standard error for commands whose standard output is their report) behind
//                   a filter that takes the telemetry client's colour markup out of each line
//                   ("<color=#0092cc>Send</color>" prints "Send")
//
// The telemetry client wraps its lines in "<color=...>" tags for a log viewer that draws them;
// a terminal would print the tags. Only the console's copy of a line loses them: any other sink
// (a test's captured log) still gets the message as it was logged.
#include <string>

namespace app {

enum class ConsoleStream { StandardOutput, StandardError };

void UseConsoleLog(ConsoleStream stream, std::string name);

}  // namespace app
