#pragma once

#include "app/desktop/InstanceRequest.h"

#include <QString>

#include <variant>

// What the program was asked to do on its command line.
class CommandLineRequest
{
public:
    // Carry a request to the running Zorblin (or, for some, become it).
    struct Instance
    {
        InstanceRequest request;
        bool operator==(const Instance &) const = default;
    };
    struct ShowHelp
    {
        bool operator==(const ShowHelp &) const = default;
    };
    struct ShowVersion
    {
        bool operator==(const ShowVersion &) const = default;
    };
    // A command or argument the program does not know; `message` says which.
    struct UsageError
    {
        QString message;
        bool operator==(const UsageError &) const = default;
    };
    using Value = std::variant<Instance, ShowHelp, ShowVersion, UsageError>;

    [[nodiscard]] static CommandLineRequest instance(InstanceRequest request) { return {Instance {request}}; }
    [[nodiscard]] static CommandLineRequest showHelp() { return {ShowHelp {}}; }
    [[nodiscard]] static CommandLineRequest showVersion() { return {ShowVersion {}}; }
    [[nodiscard]] static CommandLineRequest usageError(QString message) { return {UsageError {std::move(message)}}; }

    [[nodiscard]] const Value &value() const { return m_value; }

    template<typename Case> [[nodiscard]] const Case *as() const { return std::get_if<Case>(&m_value); }

    bool operator==(const CommandLineRequest &) const = default;

private:
    CommandLineRequest(Value value)
        : m_value(std::move(value))
    { }

    Value m_value;
};
