#pragma once
// The failure a piece of work ends with: the exception of type Error that
// it raises, or, when it raises none, nothing and a failure of the test.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

template <class Error> std::optional<Error> FailureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "no exception";
    return std::nullopt;
}
