// What the engine asks of the platform: a clock and a place for its log lines. The SDL
// version (SystemInterface_SDL) adds cursors, the clipboard and text input for the program.
#pragma once

#include <string>

namespace Rml {

namespace Log {
enum class Type { Error, Warning, Info };
}

class SystemInterface {
public:
    virtual ~SystemInterface() = default;
    // Seconds since some fixed moment.
    virtual double GetElapsedTime() = 0;
    // One line of the engine's log, without its topic or line feed.
    virtual void LogMessage(Log::Type type, const std::string& message) = 0;
};

}  // namespace Rml
