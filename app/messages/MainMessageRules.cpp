#include "app/messages/MainMessageRules.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

service_envelope::Rules StrictRules(std::string_view name, unsigned kinds,
                                    std::function<bool(const json::Value&)> param, bool result, bool reason) {
  service_envelope::Rules rules =
      service_envelope::CommonRules(name, kinds, std::move(param), result, reason);
  rules.unknownKey = service_envelope::UnknownKey::Fail;
  return rules;
}

bool DecodeNoParam(const json::Value& value) { return value.IsNull() || ParamTypeError(value); }

std::function<service_envelope::Member(const json::Pair&)> NameHook(std::vector<std::string_view> names,
                                                                    std::string_view mismatchTag,
                                                                    std::function<void(size_t)> matched) {
  return [names = std::move(names), mismatchTag, matched = std::move(matched)](const json::Pair& p) {
    using service_envelope::Member;
    if (p.name != "MSG") return Member::NotMine;
    if (!p.value.IsString()) {
      service_envelope::TypeError("MSG");
      return Member::Failed;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      if (p.value.GetStr() != names[i]) continue;
      if (matched) matched(i);
      return Member::Read;
    }
    service_envelope::TagError(mismatchTag);
    return Member::Failed;
  };
}

std::vector<CString> SplitPositions(const CString& text, bool keepEmptyRest) {
  std::vector<CString> pieces;
  const std::wstring& all = text.str();
  const std::wstring_view separator(kPositionSeparator);
  size_t start = 0;
  for (size_t at; (at = all.find(separator, start)) != std::wstring::npos; start = at + separator.size())
    pieces.emplace_back(all.substr(start, at - start));
  if (keepEmptyRest || start < all.size()) pieces.emplace_back(all.substr(start));
  return pieces;
}

}  // namespace MorvaneKeldaMain
