// The record of the session's settings. A plain value type: copying it copies every
// field.
#pragma once

struct Options
{
    // No progress reports; "getSystemInfo" turns reports on by clearing it.
    bool silenceProgress = true;
};
