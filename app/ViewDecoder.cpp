/*
 * Runs picture decodes on a worker thread and reports them on the object's own thread. Request
 * leads to Start, whose thread posts Finished back as a queued call; Finished joins the thread,
 * starts any waiting request and then calls a handler. Overtaken is atomic because the worker
 * polls it while the other thread sets it.
 */
#include "ViewDecoder.h"

#include <memory>
#include <utility>

#include "FittedPicture.h"
#include "PictureFile.h"

LoadedPicture DecodeView(const ViewRequest& request, const ProgressCallback& progress) {
  if (request.View.Scale == ViewScale::Fit) {
    FittedPicture fitted(request.Side);
    DecodePictureFile(request.Path, *GreyingIfAsked(fitted, request.Grey), progress);
    return fitted.Take();
  }
  KeptPicture region({request.Side, request.Side, request.View.Left, request.View.Top});
  DecodePictureFile(request.Path, *GreyingIfAsked(region, request.Grey), progress);
  return region.Take();
}

ViewDecoder::ViewDecoder(ShownHandler shown, FailedHandler failed)
    : OnShown(std::move(shown)), OnFailed(std::move(failed)) {}

ViewDecoder::~ViewDecoder() {
  // Set before the join, so that the decode is told to stop rather than waited out.
  Overtaken = true;
  // Its outcome, posted to this object, is discarded with it.
  if (Worker.joinable()) Worker.join();
}

void ViewDecoder::Request(ViewRequest request) {
  if (!Running) {
    Start(std::move(request));
    return;
  }
  Overtaken = true;
  Waiting = std::move(request);
}

void ViewDecoder::Drop() {
  Waiting.reset();
  if (Running) Overtaken = true;
}

void ViewDecoder::Start(ViewRequest request) {
  Running = true;
  ++StartedCount;
  Overtaken = false;
  Current = std::move(request);
  Worker = std::thread([this, request = Current] {
    auto outcome = std::make_shared<Outcome>();
    try {
      outcome->Picture = DecodeView(request, [this](long long, long long) { return !Overtaken.load(); });
    } catch (...) {
      // An exception leaving the thread's function would terminate the program, so it travels in
      // the outcome.
      outcome->Error = std::current_exception();
    }
    QMetaObject::invokeMethod(this, [this, outcome] { Finished(std::move(*outcome)); }, Qt::QueuedConnection);
  });
}

void ViewDecoder::Finished(Outcome outcome) {
  // Joined first, because Start assigns to Worker and assigning over a joinable thread terminates
  // the program.
  Worker.join();
  Running = false;
  // Saved before Start, which clears the flag and replaces Current.
  const bool overtaken = Overtaken;
  const ViewRequest finished = std::move(Current);
  if (Waiting) {
    ViewRequest next = std::move(*Waiting);
    Waiting.reset();
    Start(std::move(next));
  }
  if (overtaken) return;
  if (outcome.Error)
    OnFailed(finished, outcome.Error);
  else
    OnShown(finished, std::move(outcome.Picture));
}
