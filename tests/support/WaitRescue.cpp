/*
 * A watcher thread calls files.release() unless dismiss() comes within the limit, and dismiss()
 * reports which happened.
 */
#include "NonRegularFiles.h"

WaitRescue::WaitRescue(NonRegularFiles& files, std::chrono::milliseconds limit)
    : watcher([this, &files, limit] {
          std::unique_lock guard(lock);
          if (!dismissed.wait_for(guard, limit, [this] { return done; })) {
              rescued = true;
              files.release();
          }
      })
{
}

WaitRescue::~WaitRescue()
{
    dismiss();
}

bool WaitRescue::dismiss()
{
    {
        std::lock_guard guard(lock);
        done = true;
    }
    dismissed.notify_all();
    if (watcher.joinable())
        watcher.join();
    // The join has ended the watcher's writes, so rescued is final here.
    return !rescued;
}
