#pragma once

#include "AppError.h"

#include <functional>
#include <string>

// The message of the AppError that f raises, or "no error".
inline std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.what();
    }
    return "no error";
}
