// Names a parameterised case by its `name` field, so a failing case reads as what it checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& test)
{
    return std::string(test.param.name);
}
