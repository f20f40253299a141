#pragma once
// The exceptions of the merge steps. Each holds the message text given at
// construction and returns it from what(); the program's entry point turns
// each kind into its message and exit code.

#include <exception>
#include <string>

namespace helioscribe::qorvex {

// Common body of the step exceptions; never thrown by itself.
class StepException : public std::exception {
public:
    explicit StepException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Brightness transfer functions could not be estimated.
class BTFEstimatorException : public StepException {
public:
    using StepException::StepException;
};

// The camera response could not be recovered.
class CurveEstimatorException : public StepException {
public:
    using StepException::StepException;
};

// No shift could be found for a pair of images ("image too dark").
class ImageShiftEstimatorException : public StepException {
public:
    using StepException::StepException;
};

// A failure of the merge, colour balancing or output helpers.
class HDRIUtilException : public StepException {
public:
    using StepException::StepException;
};

} // namespace helioscribe::qorvex
