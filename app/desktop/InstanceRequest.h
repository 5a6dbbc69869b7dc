#pragma once

// What a command line asks of the running Zorblin.
enum class InstanceRequest
{
    showPet,
    hidePet,
    openSettings,
    quit,
    lowerDistractionOn,
    lowerDistractionOff,
    toggleLowerDistraction,
    remindRestNow,
};

// Whether a request that finds no Zorblin running starts one to carry it out; the others have
// nothing to act on then.
[[nodiscard]] constexpr bool startsInstance(InstanceRequest request)
{
    return request == InstanceRequest::showPet || request == InstanceRequest::openSettings;
}
