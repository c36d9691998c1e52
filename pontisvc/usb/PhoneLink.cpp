#include "pontisvc/usb/PhoneLink.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/usb/PhoneRecords.h"
#include "pontisvc/usb/UsbChannel.h"

namespace {

using namespace conn;
constexpr uint32_t kCategory = CONNLOG_CATEGORY_USB;

constexpr uint32_t kMinTransfer = 512;
constexpr uint32_t kMaxTransfer = 1048576;
constexpr uint32_t kMinKeepAliveMs = 100;
constexpr uint32_t kMaxKeepAliveMs = 60000;
constexpr uint32_t kWindowMessages = 8;
constexpr uint32_t kSendRingTransfers = 64;
constexpr uint32_t kReceiveRingTransfers = 16;

template <typename Record>
int32_t Send(const UsbDevicePtr& device, const Record& record) {
  uint8_t bytes[sizeof(Record)];
  ConnRecord_Write(bytes, record);
  return Connsvc_USB_SendMessage(device, bytes, sizeof bytes);
}

// A request's header with a fresh sequence at the start of the record.
template <typename Record>
void WriteRequestHeader(Record& r, uint32_t type) {
  static_assert(sizeof(Record) >= CONN_REQUEST_HEADER_SIZE && alignof(Record) == 1);
  uint8_t bytes[CONN_REQUEST_HEADER_SIZE];
  ConnMsg_WriteHeader(bytes, type, sizeof(Record), CONN_KIND_REQUEST);
  std::memcpy(&r, bytes, sizeof bytes);
}

// --- Link settings ----------------------------------------------------------------------------------
void ValuesOf(const UsbDevicePtr& d, ConnLeU32 out[PHONE_LINK_VALUES]) {
  for (int i = 0; i < PHONE_LINK_VALUES; ++i) out[i].set(d->link[i + 1]);
}

void SetWindow(const UsbDevicePtr& d, uint32_t socketSize, int pause, int resume) {
  if (socketSize == 0) return;
  socketSize = std::max(socketSize, kWindowMessages * d->link[LINK_MAX_MESSAGE_SIZE].load());
  d->link[pause] = socketSize / 2;
  d->link[resume] = socketSize / 4;
}

void SetTransferSize(const UsbDevicePtr& d, uint32_t transfer) {
  d->link[LINK_TRANSFER_SIZE] = transfer;
  d->link[LINK_SEND_RING] = kSendRingTransfers * transfer;
  d->link[LINK_RECEIVE_RING] = kReceiveRingTransfers * transfer;
}

// --- Timers -------------------------------------------------------------------------------------------
using TimerPtr = std::shared_ptr<boost::asio::steady_timer>;
void KeepAliveTick(const UsbDevicePtr& device, const TimerPtr& timer, const boost::system::error_code& e);
void WatchdogTick(const UsbDevicePtr& device, const TimerPtr& timer, const boost::system::error_code& e);

using Tick = void (*)(const UsbDevicePtr&, const TimerPtr&, const boost::system::error_code&);

void Arm(const UsbDevicePtr& device, const TimerPtr& timer, uint32_t ms, Tick tick) {
  timer->expires_after(std::chrono::milliseconds(ms));
  timer->async_wait([device, timer, tick](const boost::system::error_code& e) { tick(device, timer, e); });
}

bool MakeTimer(const UsbDevicePtr& device, uint32_t ms, Tick tick) {
  TimerPtr timer(new (std::nothrow) boost::asio::steady_timer(Connsvc_USB_IoService()));
  if (!timer) return false;
  TimerPtr old;
  {
    std::lock_guard<std::mutex> lock(device->timerLock);
    old = std::exchange(device->timer, timer);
    Arm(device, timer, ms, tick);
  }
  if (old) old->cancel();
  return true;
}

// A tick of a timer that is no longer the device's (a newer one replaced it) ends there.
bool Current(const UsbDevicePtr& device, const TimerPtr& timer) {
  std::lock_guard<std::mutex> lock(device->timerLock);
  return device->timer == timer;
}

void Rearm(const UsbDevicePtr& device, const TimerPtr& timer, uint32_t ms, Tick tick) {
  std::lock_guard<std::mutex> lock(device->timerLock);
  if (device->timer == timer) Arm(device, timer, ms, tick);
}

void KeepAliveTick(const UsbDevicePtr& device, const TimerPtr& timer, const boost::system::error_code& e) {
  if (e || !Current(device, timer)) {
    CONN_TRACE(kCategory, 2, L"device %u: keep-alive timer cancelled", device->deviceId);
    return;
  }
  const uint32_t interval = device->link[LINK_KEEPALIVE_MS];
  if (device->state != STRUCT_STATE_STABLE) return Rearm(device, timer, interval, KeepAliveTick);
  if (device->keepAliveAnswered) {
    if (device->activity) {
      device->activity = 0;
    } else {
      ConnRequestHeader keepAlive = {};
      WriteRequestHeader(keepAlive, CONN_TYPE_KEEPALIVE);
      device->keepAliveAnswered = 0;
      Send(device, keepAlive);
    }
    return Rearm(device, timer, interval, KeepAliveTick);
  }
  CONN_LOG(kCategory, 1, L"device %u: KEEPALIVE unanswered, the link is reset", device->deviceId);
  Connsvc_USB_DeviceReset(device);
  Connsvc_USB_DeviceReopen(device);
}

void WatchdogTick(const UsbDevicePtr& device, const TimerPtr& timer, const boost::system::error_code& e) {
  if (e || !Current(device, timer)) {
    CONN_TRACE(kCategory, 2, L"device %u: watchdog cancelled", device->deviceId);
    return;
  }
  const uint32_t period = 2 * device->link[LINK_KEEPALIVE_MS];
  if (device->state != STRUCT_STATE_STABLE) return Rearm(device, timer, period, WatchdogTick);
  if (device->ioSeen) {
    device->ioSeen = 0;
    return Rearm(device, timer, period, WatchdogTick);
  }
  CONN_LOG(kCategory, 1, L"device %u: no I/O in a watchdog period, the link is reset", device->deviceId);
  Connsvc_USB_DeviceReset(device);
  if (Connsvc_USB_DeviceReopen(device) == 0) {
    uint8_t attach[PHONE_SIZE_DEVICEATTACH];
    ConnMsg_WriteHeader(attach, CONN_TYPE_DEVICEATTACH, sizeof attach, CONN_KIND_INDICATION);
    Connsvc_USB_SendMessage(device, attach, sizeof attach);
  }
}

// --- The service's link exchange ------------------------------------------------------------------
void LinkExchange(const UsbDevicePtr& device) {
  PhoneLinkConfigReq request = {};
  WriteRequestHeader(request, CONN_TYPE_LINKCONFIG);
  request.flags.set(uint16_t(Connsvc_Config().linkWord));
  ValuesOf(device, request.values);
  uint8_t bytes[sizeof request];
  ConnRecord_Write(bytes, request);
  uint8_t answer[sizeof(PhoneLinkConfigRsp)];
  uint32_t length = 0, status = 0;
  Connsvc_USB_RequestSync(device, bytes, sizeof bytes, answer, sizeof answer, length, status);
  PhoneLinkConfigRsp response;
  if (status != 0 || !ConnRecord_Read(answer, length, response)) {
    CONN_TRACE(kCategory, 1, L"device %u: LINKCONFIG status %u, %u bytes", device->deviceId, status, length);
    return;
  }
  uint32_t values[PHONE_LINK_VALUES];
  for (int i = 0; i < PHONE_LINK_VALUES; ++i) values[i] = response.values[i].get();
  Connsvc_USB_AdoptLinkValues(device, response.flags.get(), values, false);
  Connsvc_USB_ResizeRings(device);
  ConnRequestHeader done = {};
  WriteRequestHeader(done, CONN_TYPE_LINKCONFIGDONE);
  uint8_t doneBytes[sizeof done];
  ConnRecord_Write(doneBytes, done);
  uint8_t doneAnswer[CONN_RESPONSE_HEADER_SIZE];
  Connsvc_USB_RequestSync(device, doneBytes, sizeof doneBytes, doneAnswer, sizeof doneAnswer, length, status);
  CONN_TRACE(kCategory, 2, L"device %u: LINKCONFIGDONE status %u", device->deviceId, status);
}

// --- Requests from the phone ---------------------------------------------------------------------
std::mutex gHandlersLock;
std::map<uint32_t, ConnsvcPhoneRequestHandler> gForwardingHandlers;

int32_t VersionRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t) {
  ConnVersionRsp response = {};
  ConnRecord_AnswerHeader(response.header, msg, sizeof response, kStatusSuccess);
  response.protocolVersion.set(2);
  std::memcpy(response.hostDescription, Connsvc_HostIdentity().hostDescription,
              sizeof response.hostDescription);
  return Send(device, response);
}

int32_t DeviceInfoRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t) {
  PhoneDeviceInfoRsp response = {};
  ConnRecord_AnswerHeader(response.header, msg, sizeof response, kStatusSuccess);
  const auto& identity = Connsvc_HostIdentity();
  std::memcpy(response.id, identity.hostId, sizeof response.id);
  std::memcpy(response.name, identity.computerName, sizeof response.name);
  std::memcpy(response.third, identity.hostDescription, sizeof response.third);
  return Send(device, response);
}

int32_t KeepAliveRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t) {
  const int32_t result = Connsvc_USB_AnswerStatus(device, msg, kStatusSuccess);
  device->ioSeen = 1;
  return result;
}

int32_t LinkStartRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t) {
  Connsvc_USB_DeviceReset(device);
  const int32_t result = Connsvc_USB_AnswerStatus(device, msg, kStatusSuccess);
  if (Connsvc_USB_StartWatchdog(device)) {
    device->ioSeen = 1;
    device->state = STRUCT_STATE_STABLE;
  }
  return result;
}

int32_t LinkConfigRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  PhoneLinkConfigReq request;
  PhoneLinkConfigRsp response = {};
  if (!ConnRecord_Read(msg, size, request)) {
    ConnRecord_AnswerHeader(response.header, msg, sizeof response,
                            ConnMsg_StatusFromResult(kInvalidArgument));
    return Send(device, response);
  }
  uint32_t values[PHONE_LINK_VALUES];
  for (int i = 0; i < PHONE_LINK_VALUES; ++i) values[i] = request.values[i].get();
  Connsvc_USB_AdoptLinkValues(device, request.flags.get(), values, true);
  Connsvc_USB_ResizeRings(device);
  ConnRecord_AnswerHeader(response.header, msg, sizeof response, kStatusSuccess);
  response.flags.set(uint16_t(Connsvc_Config().linkWord));
  ValuesOf(device, response.values);
  return Send(device, response);
}

int32_t LinkConfigDoneRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t) {
  return Connsvc_USB_AnswerStatus(device, msg, kStatusSuccess);
}

using RequestHandler = int32_t (*)(const UsbDevicePtr&, uint8_t*, uint32_t);
struct RequestRow {
  uint32_t type;
  RequestHandler handler;
};
constexpr RequestRow kRequests[] = {
    {CONN_TYPE_VERSION, VersionRequest},       {CONN_TYPE_DEVICEINFO, DeviceInfoRequest},
    {CONN_TYPE_KEEPALIVE, KeepAliveRequest},   {CONN_TYPE_LINKSTART, LinkStartRequest},
    {CONN_TYPE_LINKCONFIG, LinkConfigRequest}, {CONN_TYPE_LINKCONFIGDONE, LinkConfigDoneRequest},
};

int32_t OnRequest(const UsbDevicePtr& device, uint8_t* msg, uint32_t size) {
  if (size < CONN_REQUEST_HEADER_SIZE) return kInvalidArgument;
  const uint32_t type = ConnMsg_GetU32(msg + CONN_OFFSET_TYPE);
  for (const auto& row : kRequests)
    if (row.type == type) return row.handler(device, msg, size);
  ConnsvcPhoneRequestHandler forwarding = nullptr;
  {
    std::lock_guard<std::mutex> lock(gHandlersLock);
    if (auto it = gForwardingHandlers.find(type); it != gForwardingHandlers.end()) forwarding = it->second;
  }
  if (forwarding) return forwarding(device, msg, size);
  CONN_TRACE(kCategory, 1, L"device %u: request type %u not handled", device->deviceId, type);
  return Connsvc_USB_AnswerStatus(device, msg, kStatusUnknownType);
}

// --- Responses and indications from the phone ----------------------------------------------------
int32_t OnResponse(const UsbDevicePtr& device, const uint8_t* msg, uint32_t size) {
  if (size < CONN_RESPONSE_HEADER_SIZE) return kInvalidArgument;
  const uint32_t type = ConnMsg_GetU32(msg + CONN_OFFSET_TYPE);
  if (type == CONN_TYPE_KEEPALIVE) {
    device->keepAliveAnswered = 1;
    return kSuccess;
  }
  const uint32_t sequence = ConnMsg_GetU32(msg + CONN_OFFSET_SEQUENCE);
  RequestItemPtr item = RequestItem_Find(&device->requests, sequence);
  if (!item) {
    CONN_TRACE(kCategory, 1, L"device %u: response type %u, sequence %u matches no request", device->deviceId,
               type, sequence);
    return kNoSuchForwarding;
  }
  std::function<void(const uint8_t*, uint32_t)> callback;
  {
    std::lock_guard<std::mutex> lock(item->lock);
    callback = item->callback;
  }
  if (callback) {
    // A sweep that found it past its deadline has answered for it already.
    if (RequestItem_Claim(item)) callback(msg, size);
    RequestItem_Remove(item, &device->requests);
    return kSuccess;
  }
  RequestItem_SetResponse(item, msg, size);
  RequestItem_Complete(item);
  return kSuccess;
}

int32_t OnAppAttach(const UsbDevicePtr& device, const uint8_t* msg, uint32_t size) {
  CONN_LOG(kCategory, 2, L"Received APPATTACHED from Remote.");
  std::lock_guard<std::mutex> lock(device->appAttachLock);
  if (Connsvc_USB_State() != 2) {
    CONN_TRACE(kCategory, 1, L"APPATTACH before the transport started dropped");
    return kFailure;
  }
  if (device->announced) return Connsvc_USB_AppAttachedIndicationHandler(device, msg);
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[CONN_SIZE_APPATTACH_TO_PHONE]());
  if (!copy) return kNoMemory;
  std::memcpy(copy.get(), msg, std::min<uint32_t>(size, CONN_SIZE_APPATTACH_TO_PHONE));
  device->heldAppAttach = std::move(copy);
  return kSuccess;
}

int32_t OnIndication(const UsbDevicePtr& device, const uint8_t* msg, uint32_t size) {
  const uint32_t type = ConnMsg_GetU32(msg + CONN_OFFSET_TYPE);
  if (type == CONN_TYPE_APPATTACH) return OnAppAttach(device, msg, size);
  if (type == CONN_TYPE_DEVICEATTACH) {
    const uint32_t state = device->state;
    if (state != STRUCT_STATE_STABLE && state != STRUCT_STATE_NONE) return -11;
    boost::asio::post(Connsvc_USB_ReattachService(), [device] { Connsvc_USB_DeviceReattach(device); });
    return kSuccess;
  }
  CONN_TRACE(kCategory, 1, L"device %u: indication type %u dropped", device->deviceId, type);
  return kFailure;
}

}  // namespace

void Connsvc_USB_SetRequestHandler(uint32_t type, ConnsvcPhoneRequestHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlersLock);
  gForwardingHandlers[type] = handler;
}

int32_t Connsvc_USB_AnswerStatus(const UsbDevicePtr& device, const uint8_t* request, uint32_t status) {
  ConnResponseHeader response = {};
  ConnRecord_AnswerHeader(response, request, sizeof response, status);
  return Send(device, response);
}

void Connsvc_USB_DefaultLinkSettings(const UsbDevicePtr& d) {
  const auto& c = Connsvc_Config();
  const uint32_t values[LINK_SETTING_COUNT] = {0,
                                               c.linkValue,
                                               c.linkSizeB,
                                               c.linkSizeA,
                                               c.usbTransferSizeA,
                                               c.usbTransferSizeB,
                                               c.socketSizes[0],
                                               c.socketSizes[1],
                                               c.socketSizes[2],
                                               c.socketSizes[3],
                                               c.windowSizes[0],
                                               c.windowSizes[1],
                                               c.windowSizes[2],
                                               c.windowSizes[3]};
  for (int i = 0; i < LINK_SETTING_COUNT; ++i) d->link[i] = values[i];
}

void Connsvc_USB_AdoptLinkValues(const UsbDevicePtr& d, uint16_t flags, const uint32_t v[13],
                                 bool fromPhone) {
  d->link[LINK_FLAGS] = flags;
  if (fromPhone) {
    const uint32_t size = std::clamp(Connsvc_Config().linkSizeC, kMinTransfer, kMaxTransfer);
    SetTransferSize(d, size);
    d->link[LINK_MAX_MESSAGE_SIZE] = size;
  } else {
    if (v[0] != 0) d->link[LINK_KEEPALIVE_MS] = std::clamp(v[0], kMinKeepAliveMs, kMaxKeepAliveMs);
    if (v[1] > d->link[LINK_TRANSFER_SIZE]) SetTransferSize(d, std::clamp(v[1], kMinTransfer, kMaxTransfer));
    if (v[2] > d->link[LINK_MAX_MESSAGE_SIZE]) d->link[LINK_MAX_MESSAGE_SIZE] = v[2];
  }
  // A message must fit one chunk.
  d->link[LINK_MAX_MESSAGE_SIZE] =
      std::min(d->link[LINK_MAX_MESSAGE_SIZE].load(), d->link[LINK_TRANSFER_SIZE].load());
  SetWindow(d, v[5], LINK_TCP_PAUSE, LINK_TCP_RESUME);
  SetWindow(d, v[7], LINK_UDP_PAUSE, LINK_UDP_RESUME);
  CONN_TRACE(kCategory, 2, L"device %u: keep-alive %u ms, transfer %u, message %u, windows %u/%u %u/%u",
             d->deviceId, d->link[1].load(), d->link[2].load(), d->link[3].load(), d->link[10].load(),
             d->link[11].load(), d->link[12].load(), d->link[13].load());
}

int32_t Connsvc_USB_RequestSync(const UsbDevicePtr& device, const uint8_t* request, uint32_t length,
                                uint8_t* response, uint32_t size, uint32_t& responseLength,
                                uint32_t& status) {
  status = kStatusOther;
  responseLength = 0;
  if (!device || !request || length < CONN_REQUEST_HEADER_SIZE || !response) return kInvalidArgument;
  RequestItemPtr item = RequestItem_New(&device->requests, ConnMsg_GetU32(request + CONN_OFFSET_SEQUENCE));
  if (!item) return kNoMemory;
  if (Connsvc_USB_SendMessage(device, request, length) == 0) {
    RequestItem_Wait(item, &device->requests, Connsvc_USB_RequestTimeout());
    std::lock_guard<std::mutex> lock(item->lock);
    if (item->response && item->responseSize >= CONN_RESPONSE_HEADER_SIZE) {
      responseLength = item->responseSize;
      std::memcpy(response, item->response.get(), std::min(size, item->responseSize));
      status = ConnMsg_GetU32(item->response.get() + CONN_OFFSET_STATUS);
    }
  }
  RequestItem_Remove(item, &device->requests);
  return kSuccess;
}

int32_t Connsvc_USB_DeviceInitiate(const UsbDevicePtr& device) {
  auto fail = [&](int32_t result) {
    uint32_t expected = STRUCT_STATE_INITIALIZING;
    // A read that failed meanwhile has set STRUCT_STATE_FAILED, which stays.
    if (!device->state.compare_exchange_strong(expected, STRUCT_STATE_NONE) &&
        expected != STRUCT_STATE_FAILED)
      device->state = STRUCT_STATE_NONE;
    return result;
  };
  uint32_t length = 0, status = 0;
  ConnRequestHeader version = {};
  WriteRequestHeader(version, CONN_TYPE_VERSION);
  uint8_t bytes[CONN_REQUEST_HEADER_SIZE];
  ConnRecord_Write(bytes, version);
  uint8_t versionAnswer[sizeof(ConnVersionRsp)] = {};
  Connsvc_USB_RequestSync(device, bytes, sizeof bytes, versionAnswer, sizeof versionAnswer, length, status);
  if (status != 0) return fail(ConnMsg_ResultFromStatus(status));
  ConnVersionRsp versionResponse;
  if (!ConnRecord_Read(versionAnswer, length, versionResponse) ||
      versionResponse.protocolVersion.get() != 2 || versionResponse.reserved.get() != 0)
    return fail(kVersionMismatch);

  ConnRequestHeader info = {};
  WriteRequestHeader(info, CONN_TYPE_DEVICEINFO);
  ConnRecord_Write(bytes, info);
  uint8_t infoAnswer[sizeof(PhoneDeviceInfoRsp)] = {};
  Connsvc_USB_RequestSync(device, bytes, sizeof bytes, infoAnswer, sizeof infoAnswer, length, status);
  PhoneDeviceInfoRsp infoResponse = {};
  if (status != 0) return fail(ConnMsg_ResultFromStatus(status));
  std::memcpy(&infoResponse, infoAnswer, sizeof infoResponse);

  ConnRequestHeader start = {};
  WriteRequestHeader(start, CONN_TYPE_LINKSTART);
  ConnRecord_Write(bytes, start);
  uint8_t startAnswer[CONN_RESPONSE_HEADER_SIZE];
  Connsvc_USB_RequestSync(device, bytes, sizeof bytes, startAnswer, sizeof startAnswer, length, status);
  if (status != 0) return fail(ConnMsg_ResultFromStatus(status));

  LinkExchange(device);
  device->keepAliveAnswered = 1;
  if (!Connsvc_USB_StartKeepAlive(device)) return fail(kFailure);
  // The phone's texts end within their fields whatever it sent.
  std::memcpy(device->suid, infoResponse.id, sizeof device->suid);
  std::memcpy(device->modelName, infoResponse.name, sizeof device->modelName);
  std::memcpy(device->thirdText, infoResponse.third, sizeof device->thirdText);
  device->suid[63] = device->modelName[63] = device->thirdText[63] = 0;
  device->state = STRUCT_STATE_STABLE;
  return kSuccess;
}

bool Connsvc_USB_StartKeepAlive(const UsbDevicePtr& device) {
  return MakeTimer(device, device->link[LINK_KEEPALIVE_MS], KeepAliveTick);
}

bool Connsvc_USB_StartWatchdog(const UsbDevicePtr& device) {
  return MakeTimer(device, 2 * device->link[LINK_KEEPALIVE_MS], WatchdogTick);
}

void Connsvc_USB_CancelTimer(const UsbDevicePtr& device) {
  TimerPtr timer;
  {
    std::lock_guard<std::mutex> lock(device->timerLock);
    timer = std::move(device->timer);
  }
  if (timer) timer->cancel();
}

int32_t Connsvc_USB_MessageHandler(const UsbDevicePtr& device, uint8_t* message, uint32_t size) {
  int32_t result;
  const uint32_t type = ConnMsg_GetU32(message + CONN_OFFSET_TYPE);
  switch (ConnMsg_GetU32(message + CONN_OFFSET_KIND)) {
    case CONN_KIND_REQUEST:
      result = OnRequest(device, message, size);
      break;
    case CONN_KIND_RESPONSE:
      result = OnResponse(device, message, size);
      break;
    case CONN_KIND_INDICATION:
      result = OnIndication(device, message, size);
      break;
    default:
      CONN_TRACE(kCategory, 1, L"device %u: message of kind %u dropped", device->deviceId,
                 ConnMsg_GetU32(message + CONN_OFFSET_KIND));
      result = -6;
      break;
  }
  if (type != CONN_TYPE_KEEPALIVE) device->activity = 1;
  CONN_TRACE(kCategory, 2, L"device %u: message type %u handled: %d", device->deviceId, type, result);
  device->receiveRing.spaceEvent.NotifyAll();
  return result;
}

int32_t Connsvc_USB_AppAttachedIndicationHandler(const UsbDevicePtr& device, const uint8_t* message) {
  if (!device || !message) return kInvalidArgument;
  auto* server = Connsvc_Service_Server();
  if (!server) return kSuccess;
  // A notification connection takes the 336 bytes that its library reads, whatever size the
  // phone's message says.
  const uint32_t size =
      std::min<uint32_t>(ConnMsg_GetU32(message + CONN_OFFSET_SIZE), CONN_SIZE_APPATTACH_TO_PHONE);
  for (const auto& client : server->Clients()) {
    if (!client->IsNoticeClient()) continue;
    ConnMessageBuffer buffer = Connsvc_Service_NewBuffer();
    if (!buffer) return kNoMemory;
    std::memset(buffer.get(), 0, CONN_SIZE_APPATTACH_TO_PHONE);
    std::memcpy(buffer.get(), message, size);
    ConnMsg_PutU32(buffer.get() + CONN_OFFSET_SIZE, CONN_SIZE_APPATTACH_TO_PHONE);
    ConnAppAttachToPhone attach;
    ConnRecord_Read(buffer.get(), CONN_SIZE_APPATTACH_TO_PHONE, attach);
    attach.appTag[sizeof attach.appTag - 1] = 0;
    CONN_LOG(kCategory, 2, L"Send APPATTACHED to Local. socket : %p, AppTag : %.255hs", client->socket.get(),
             attach.appTag);
    client->Send(std::move(buffer), CONN_SIZE_APPATTACH_TO_PHONE);
  }
  return kSuccess;
}

void Connsvc_USB_DeviceReattach(const UsbDevicePtr& device) {
  if (device->state == STRUCT_STATE_CLOSING) return;
  Connsvc_USB_DeviceReset(device);
  const int32_t result = Connsvc_USB_DeviceInitiate(device);
  if (result == 0)
    Connsvc_Service_NotificationDeviceAttach(device);
  else
    CONN_TRACE(kCategory, 1, L"device %u: re-attachment failed: %d", device->deviceId, result);
}
