#include "query/engine_blocks.h"

#include <algorithm>

namespace korvan {

TEngineBlocks EngineBlocks;

int TEngineBlocks::CountRefusal(const std::string& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++in_a_row_[engine];
}

void TEngineBlocks::CountAnswer(const std::string& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  in_a_row_.erase(engine);
}

namespace {

void AddOnce(std::vector<std::string>& engines, const std::string& engine) {
  if (std::find(engines.begin(), engines.end(), engine) == engines.end()) {
    engines.push_back(engine);
  }
}

}  // namespace

void TEngineBlocks::Stop(const std::string& engine, bool unreachable) {
  std::lock_guard<std::mutex> lock(mutex_);
  AddOnce(unreachable ? unreachable_ : stopped_, engine);
}

std::vector<std::string> TEngineBlocks::UnreachableEngines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unreachable_;
}

void TEngineBlocks::NoteVerification(const std::string& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  AddOnce(verifying_, engine);
}

std::vector<std::string> TEngineBlocks::VerifyingEngines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return verifying_;
}

void TEngineBlocks::NoteUnreadable(const std::string& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  AddOnce(unreadable_, engine);
}

std::vector<std::string> TEngineBlocks::UnreadableEngines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unreadable_;
}

void TEngineBlocks::StopByService(const std::string& engine, int reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_by_service_[engine] = reason;
}

int TEngineBlocks::ServiceRefusal(const std::string& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = refused_by_service_.find(engine);
  return found == refused_by_service_.end() ? 0 : found->second;
}

bool TEngineBlocks::Stopped(const std::string& engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused_by_service_.count(engine) != 0) return true;
  const auto holds = [&engine](const std::vector<std::string>& engines) {
    return std::find(engines.begin(), engines.end(), engine) != engines.end();
  };
  return holds(stopped_) || holds(unreachable_);
}

std::vector<std::string> TEngineBlocks::StoppedEngines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void TEngineBlocks::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  in_a_row_.clear();
  stopped_.clear();
  unreadable_.clear();
  unreachable_.clear();
  verifying_.clear();
  refused_by_service_.clear();
}

}  // namespace korvan
