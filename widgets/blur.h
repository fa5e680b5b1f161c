#pragma once

// Gaussian blur of pictures, always off the UI thread. A backdrop blur grabs what lies
// behind, scales it down, blurs the small picture and scales it back up: at sigma 20 the
// lost detail is invisible and the work is a sixteenth.

#include <QFuture>
#include <QImage>

namespace blur {

// A Gaussian blur of sigma (pixels) by three box passes each way; edges clamped.
// Pure and thread-safe; returns the image unchanged for sigma <= 0.
QImage gaussian(const QImage& image, double sigma);

// The down-scale factor used for a blur of sigma: 1 up to sigma 4, then halving until
// the remaining sigma is at most 4, never below 1/8.
double downScaleFor(double sigma);

// The same steps on the calling thread (for work already on a worker).
QImage backdropNow(const QImage& grab, double sigma);

// grab → scale down → blur → scale up, on a worker thread. The result has the grab's size
// and device pixel ratio.
QFuture<QImage> backdrop(QImage grab, double sigma);

}  // namespace blur
