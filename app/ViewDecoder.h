// The decodes of the window's views, run one at a time on a thread of their
// own so that the window keeps answering while a large file is read again.
// A request made while a decode runs cancels it and waits in the one place
// there is, replacing any request already waiting: a drag asks for many
// views, and only the newest matters.
#pragma once

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "GreyPicture.h"
#include "LoadedPicture.h"
#include "PictureView.h"
#include "Progress.h"

struct ViewRequest {
  std::string Path;  // the file, read afresh for each view
  PictureView View;  // what is decoded: a 1:1 or a fit view
  int Side = 0;      // of the square area the view is for
  PictureView Shown; // what the areas show of it: the view, or a zoomed part of it
  std::optional<Greying> Grey;  // the picture made grey so before anything else
};

// What a view request decodes to: the region at its offset, or the whole
// picture as block means (FittedPicture); of the grey picture when asked.
LoadedPicture DecodeView(const ViewRequest& request, const ProgressCallback& progress);

class ViewDecoder : public QObject {
public:
  // Both run on the event loop, for the newest request only: Shown once its
  // picture is whole, Failed with the error that ended its decode.
  using ShownHandler = std::function<void(const ViewRequest&, LoadedPicture)>;
  using FailedHandler = std::function<void(const ViewRequest&, std::exception_ptr)>;
  ViewDecoder(ShownHandler shown, FailedHandler failed);
  // Cancels a decode under way and waits for its thread.
  ~ViewDecoder() override;

  void Request(ViewRequest request);
  // Forgets the waiting request and cancels the running one, whose outcome
  // is then dropped: another picture has taken the window.
  void Drop();

  bool Busy() const { return Running; }
  // How many decodes were begun, overtaken ones included.
  int Started() const { return StartedCount; }

private:
  struct Outcome {
    LoadedPicture Picture;
    std::exception_ptr Error;
  };
  void Start(ViewRequest request);
  void Finished(Outcome outcome);

  ShownHandler OnShown;
  FailedHandler OnFailed;
  std::thread Worker;
  std::atomic<bool> Overtaken = false;
  bool Running = false;
  int StartedCount = 0;
  ViewRequest Current;
  std::optional<ViewRequest> Waiting;
};
