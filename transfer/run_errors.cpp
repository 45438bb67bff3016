/*
 * Shares one error handle process-wide through an atomic, so threads need no lock.
 */
#include "transfer/run_errors.hpp"

#include <atomic>

#include "hcytfutl/transfer_api.h"

namespace {
std::atomic<HcyErrorHandle> runErrorHandle{0};
}  // namespace

HcyErrorHandle luTfRunErrorHandle() { return runErrorHandle.load(); }

// The last call wins; passing 0 clears it.
void luTfApiSetRunErrorHandle(HcyErrorHandle errorHandle) { runErrorHandle.store(errorHandle); }
