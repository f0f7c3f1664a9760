#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class PulseContext;

// The stand-in for a microphone permission: whether this machine can really record from a
// microphone now. A sound server answers, it has an input that is not the monitor of an
// output, and a short record stream on it delivers audio within `limit`.
QCoro::Task<bool> probeMicrophone(std::shared_ptr<PulseContext> context,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
