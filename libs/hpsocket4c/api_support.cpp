/*
 * Maps an HP-Socket socket error code to a fixed English description. Each result is a string
 * literal, so the pointer stays valid for the whole run and must not be freed or written to.
 */
#include "libs/hpsocket4c/api_support.h"

namespace hpsocket4c {

LPCSTR SocketErrorText(En_HP_SocketError error) {
  switch (error) {
    case SE_OK:
      return "SUCCESS";
    case SE_ILLEGAL_STATE:
      return "Illegal State";
    case SE_INVALID_PARAM:
      return "Invalid Parameter";
    case SE_SOCKET_CREATE:
      return "Create SOCKET Fail";
    case SE_SOCKET_BIND:
      return "Bind SOCKET Fail";
    case SE_SOCKET_PREPARE:
      return "Prepare SOCKET Fail";
    case SE_SOCKET_LISTEN:
      return "Listen SOCKET Fail";
    case SE_CP_CREATE:
      return "Create IO Context Fail";
    case SE_WORKER_THREAD_CREATE:
      return "Create Worker Thread Fail";
    case SE_DETECT_THREAD_CREATE:
      return "Create Detector Thread Fail";
    case SE_SOCKE_ATTACH_TO_CP:
      return "Attach SOCKET to IO Context Fail";
    case SE_CONNECT_SERVER:
      return "Connect to Server Fail";
    case SE_NETWORK:
      return "Network Error";
    case SE_DATA_PROC:
      return "Process Data Error";
    case SE_DATA_SEND:
      return "Send Data Fail";
    case SE_SSL_ENV_NOT_READY:
      return "SSL environment not ready";
  }
  // Reached for any value that has no case above, such as a number cast into the enum from outside
  // the listed codes.
  return "UNKNOWN ERROR";
}

}  // namespace hpsocket4c
