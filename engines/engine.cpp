#include "engines/engine.h"

namespace korvan {

std::vector<TTheardParam> Engines;

TTheardParam::TTheardParam(TTheardParam&& other) noexcept { *this = std::move(other); }

TTheardParam& TTheardParam::operator=(TTheardParam&& other) noexcept {
  Name = std::move(other.Name);
  DefinedAs = std::move(other.DefinedAs);
  Host = std::move(other.Host);
  UrlTemplate = std::move(other.UrlTemplate);
  ExtractSpec = std::move(other.ExtractSpec);
  Enabled = std::move(other.Enabled);
  RunDate = other.RunDate;
  Keywords = std::move(other.Keywords);
  Results = std::move(other.Results);
  Details = std::move(other.Details);
  PerPage = other.PerPage;
  MaxCount = other.MaxCount;
  Timeout = other.Timeout;
  PauseTime = other.PauseTime;
  UseXmlHttp = other.UseXmlHttp;
  AnswerRow = other.AnswerRow;
  AnswerOf = other.AnswerOf;
  Asks = other.Asks;
  Signs = std::move(other.Signs);
  Cookies = std::move(other.Cookies);
  Proxies = std::move(other.Proxies);
  Service = std::move(other.Service);
  Done.store(other.Done.load(std::memory_order_acquire), std::memory_order_release);
  return *this;
}

}  // namespace korvan
