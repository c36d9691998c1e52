#include "app/screen/PSSHookThread.h"

#include "corvex/Log.h"
#include "platform/win/Queue.h"

namespace pss_hook {

bool Stop(win::CWinThread* thread) {
  if (!thread) return true;
  thread->PostThreadMessage(win::WM_QUIT, 0, 0);
  if (win::WaitForSingleObject(thread->m_hThread, kStopWaitMs) != win::WAIT_OBJECT_0) {
    _Log(1, L"pss_hook::Stop", __LINE__, L"[%s] the hook thread did not end; it is left running",
         L"pss_hook::Stop");
    return false;
  }
  delete thread;
  return true;
}

}  // namespace pss_hook
