#include "app/messages/ServiceMessageCommon.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

bool ServiceMessageCommon::EncodeResolution(json::Object& object) const {
  json::Object resolution;
  resolution.emplace_back("Width", width);
  resolution.emplace_back("Height", height);
  object.emplace_back("Resolution", std::move(resolution));
  return true;
}

bool ServiceMessageCommon::EncodeByObject(json::Object& object) const {
  EncodeResolution(object);
  if (orientation == ORIENTATION_HORIZONTAL) {
    object.emplace_back("Orientation", "H");
  } else if (orientation == ORIENTATION_VERTICAL) {
    object.emplace_back("Orientation", "V");
  } else {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Orientation value.");
    return false;
  }
  return true;
}

bool ServiceMessageCommon::DecodeByObject(const json::Object& object) {
  for (const json::Pair& p : object) {
    if (p.name == "Resolution") {
      if (!p.value.IsObject()) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Resolution type.");
        return false;
      }
      if (!DecodeResolution(p.value.GetObject())) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Decoding Resolution failed.");
        return false;
      }
    } else if (p.name == "Orientation") {
      if (!p.value.IsString()) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Resolution type.");
        return false;
      }
      const std::string& text = p.value.GetStr();
      if (text == "H") {
        orientation = ORIENTATION_HORIZONTAL;
      } else if (text == "V") {
        orientation = ORIENTATION_VERTICAL;
      } else {
        orientation = ORIENTATION_INVALID;
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Orientation value.");
        return false;
      }
    }
  }
  return true;
}

bool ServiceMessageCommon::DecodeResolution(const json::Object& resolution) {
  for (const json::Pair& p : resolution) {
    if (p.name == "Width") {
      if (!p.value.IsInt()) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid \"WIDTH\" type.");
        return false;
      }
      width = p.value.GetInt();
    } else if (p.name == "Height") {
      if (!p.value.IsInt()) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid \"HEIGHT\" type.");
        return false;
      }
      height = p.value.GetInt();
    }
  }
  return true;
}

}  // namespace MorvaneKelda
