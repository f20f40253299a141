#pragma once
// The exceptions of the analysis steps; each holds the message given at
// construction, which what() returns. The program reports each with its own
// line and exit code.

#include <exception>
#include <string>

namespace helioscribe::qorvex {

class AnalysisException : public std::exception {
public:
    explicit AnalysisException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Transfer functions between neighbouring exposures could not be measured.
class BTFEstimatorException : public AnalysisException {
public:
    using AnalysisException::AnalysisException;
};

// The camera response could not be recovered.
class CurveEstimatorException : public AnalysisException {
public:
    using AnalysisException::AnalysisException;
};

// The merge or the ghost removal ran out of memory.
class HDRIUtilException : public AnalysisException {
public:
    using AnalysisException::AnalysisException;
};

} // namespace helioscribe::qorvex
