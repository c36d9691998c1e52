// The link's result codes and event numbers. The numbers are the ones the host and its logs
// know; each has a name here and one line on what it means.
#pragma once

namespace MorvaneKeldaNamespace {

enum LinkResult : int {
  LINK_OK = 0,
  LINK_SOCKET_LIBRARY_FAILED = 1,         // initialize: the socket library did not start
  LINK_RECEIVER_READY_FAILED = -1,        // sendReceiverReadyMessage without a connection
  LINK_NO_FILE_CHANNEL = -994,            // the file channel is not built
  LINK_NO_EVENT_CHANNEL = -995,           // the event channel is not built
  LINK_EMPTY_BUFFER = -996,               // a reassembly packet without payload or buffer
  LINK_NO_SECURITY_HANDLER = -997,        // no security handler (framework connect, hello, ack)
  LINK_NO_SOCKET_MANAGER = -998,          // a channel without its socket manager
  LINK_NOT_INITIALIZED = -999,            // called after destroy
  LINK_SOCKET_REUSE_FAILED = -1990,       // SO_REUSEADDR could not be set
  LINK_SOCKET_CREATE_FAILED = -1991,      // no socket
  LINK_DISCONNECT_WITHOUT_DATA = -1992,   // disconnect of a link that never carried data (onError)
  LINK_PEER_CLOSED = -1993,               // the phone closed the connection
  LINK_RECEIVE_FAILED = -1994,            // a receive error on a connected socket
  LINK_CONNECT_FAILED = -1995,            // no server address, or the connect failed or timed out
  LINK_ACCEPT_FAILED = -1996,             // accept failed (server role)
  LINK_LISTEN_FAILED = -1997,             // listen failed; for the framework: the event socket did not start
  LINK_BIND_FAILED = -1998,               // bind failed (server role)
  LINK_ALREADY_CREATED = -1999,           // the socket runs already, or connect was already called
  LINK_NO_SEND_THREAD = -2981,            // no usable send thread; nothing queued
  LINK_CANCELLED_WITHOUT_NOTICE = -2982,  // a file send stopped by a cancel the host did not ask for
  LINK_TRANSFER_INTERRUPTED = -2983,      // file data for a transfer that is no longer active
  LINK_CANNOT_OPEN_FILE = -2984,          // a file that cannot be opened, or a refused name
  LINK_NO_MEMORY = -2985,                 // no buffer for a file send
  LINK_PROTECTION_FAILED = -2986,         // a file start or end could not be protected
  LINK_WRITE_FAILED = -2990,              // a received file's data could not be written whole
  LINK_CANNOT_CREATE_FILE = -2991,        // the target of a received file cannot be created
  LINK_CONVERSION_FAILED = -2993,         // a name that is not UTF-8
  LINK_START_NOT_RECEIVED = -2995,        // reassembly data or end without its start
  LINK_BUFFER_REFUSED = -2996,            // an announced length of 0, or above the limit
  LINK_NOT_CONNECTED = -2999,             // the socket is not connected
  LINK_NO_SECURITY_KEY = -3998,           // a secured connect before the host gave its security key
  LINK_MESSAGE_NOT_BUILT = -3999,         // a key-exchange hello or acknowledgement not built
  LINK_NO_FOLDER = -5999,                 // setFileRecvFolder with no folder
};

// Events of the link: posted to the host (LinkEvent codes) and passed inside the library.
enum LinkEventCode : int {
  DUETTO_CONNECTED = 100,
  DUETTO_CONNECT_FAILED = 101,
  DUETTO_DISCONNECTED = 102,
  DUETTO_WORKING_DEVICE_CHANGED = 104,
  DUETTO_CONNECTION_INTERRUPTED = 105,
  DUETTO_DISCONNECT_COMPLETED_FROM_PC = 106,
  DUETTO_KEYBOARD_EVENT_RECEIVED = 200,
  DUETTO_MOUSE_EVENT_RECEIVED = 201,
  DUETTO_COMMON_REQUEST_RECEIVED = 301,
  DUETTO_COMMON_RESPONSE_RECEIVED = 302,
  DUETTO_CLIPBOARD_RECEIVED = 303,
  DUETTO_FILE_DATA_RECEIVED = 304,
  DUETTO_FILE_RECEIVE_START = 400,
  DUETTO_FILE_RECEIVE_STATUS = 401,
  DUETTO_FILE_RECEIVE_SUCCESS = 402,
  DUETTO_FILE_RECEIVE_FAILED = 403,
  DUETTO_FILE_RECEIVE_CANCELED = 404,  // also the error code of a file that ended early
  DUETTO_FILE_SEND_START = 405,
  DUETTO_FILE_SEND_STATUS = 406,
  DUETTO_FILE_SEND_SUCCESS = 407,
  DUETTO_FILE_SEND_FAILED = 408,
  DUETTO_FILE_SEND_CANCELED = 409,
  DUETTO_FILE_RECEIVE_CANCELED_BY_PHONE = 410,
  DUETTO_FILE_SEND_CANCELED_WITHOUT_NOTICE = 411,
  DUETTO_FILE_RECEIVER_READY = 413,
  DUETTO_RESOLUTION_REQUESTED = 500,
  DUETTO_DEVICE_NAME_REQUESTED = 501,
  DUETTO_DEVICE_NAME_RECEIVED = 502,
  DUETTO_RESOLUTION_RECEIVED = 503,
  DUETTO_ERROR = 700,
};

}  // namespace MorvaneKeldaNamespace
