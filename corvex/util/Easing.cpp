#include <cmath>

#include "corvex/SUtil.h"

namespace {
// The quarter and half turns the curves were always computed with; the sine forms reach
// b + c at t = d only to about nine digits because of them, and stored animations depend on
// the exact values.
constexpr double kQuarterTurn = 1.570796325;
constexpr double kHalfTurn = 3.14159265;
}  // namespace

double SUtil::linearTween(double t, double b, double c, double d) { return t * c / d + b; }

double SUtil::easeInQuad(double t, double b, double c, double d) {
  const double p = t / d;
  return c * p * p + b;
}

double SUtil::easeOutQuad(double t, double b, double c, double d) {
  const double p = t / d;
  return -c * p * (p - 2) + b;
}

double SUtil::easeInOutQuad(double t, double b, double c, double d) {
  const double q = t / (d * 0.5);
  if (q < 1) return c * 0.5 * q * q + b;
  const double r = q - 1;
  return -c * 0.5 * (r * (r - 2) - 1) + b;
}

double SUtil::easeInCubic(double t, double b, double c, double d) {
  const double p = t / d;
  return c * p * p * p + b;
}

double SUtil::easeOutCubic(double t, double b, double c, double d) {
  const double r = t / d - 1;
  return c * (r * r * r + 1) + b;
}

double SUtil::easeInOutCubic(double t, double b, double c, double d) {
  const double q = t / (d * 0.5);
  if (q < 1) return c * 0.5 * q * q * q + b;
  const double r = q - 2;
  return c * 0.5 * (r * r * r + 2) + b;
}

double SUtil::easeInQuart(double t, double b, double c, double d) {
  const double p = t / d;
  return c * p * p * p * p + b;
}

double SUtil::easeOutQuart(double t, double b, double c, double d) {
  const double r = t / d - 1;
  return -c * (r * r * r * r - 1) + b;
}

double SUtil::easeInOutQuart(double t, double b, double c, double d) {
  const double q = t / (d * 0.5);
  if (q < 1) return c * 0.5 * q * q * q * q + b;
  const double r = q - 2;
  return -c * 0.5 * (r * r * r * r - 2) + b;
}

double SUtil::easeInQuint(double t, double b, double c, double d) {
  const double p = t / d;
  return c * p * p * p * p * p + b;
}

double SUtil::easeOutQuint(double t, double b, double c, double d) {
  const double r = t / d - 1;
  return c * (r * r * r * r * r + 1) + b;
}

double SUtil::easeInOutQuint(double t, double b, double c, double d) {
  const double q = t / (d * 0.5);
  if (q < 1) return c * 0.5 * q * q * q * q * q + b;
  const double r = q - 2;
  return c * 0.5 * (r * r * r * r * r + 2) + b;
}

double SUtil::easeInSine(double t, double b, double c, double d) {
  return -c * std::cos(t / d * kQuarterTurn) + c + b;
}

double SUtil::easeOutSine(double t, double b, double c, double d) {
  return c * std::sin(t / d * kQuarterTurn) + b;
}

double SUtil::easeInOutSine(double t, double b, double c, double d) {
  return -c * 0.5 * (std::cos(t * kHalfTurn / d) - 1) + b;
}

double SUtil::easeInExpo(double t, double b, double c, double d) {
  return c * std::pow(2.0, 10 * (t / d - 1)) + b;
}

double SUtil::easeOutExpo(double t, double b, double c, double d) {
  return c * (1 - std::pow(2.0, -10 * t / d)) + b;
}

double SUtil::easeInOutExpo(double t, double b, double c, double d) {
  const double q = t / (d * 0.5);
  if (q < 1) return c * 0.5 * std::pow(2.0, 10 * (q - 1)) + b;
  return c * 0.5 * (2 - std::pow(2.0, -10 * (q - 1))) + b;
}

double SUtil::easeInCirc(double t, double b, double c, double d) {
  const double p = t / d;
  return -c * (std::sqrt(1 - p * p) - 1) + b;
}

double SUtil::easeOutCirc(double t, double b, double c, double d) {
  const double r = t / d - 1;
  return c * std::sqrt(1 - r * r) + b;
}

double SUtil::easeInOutCirc(double t, double b, double c, double d) {
  const double q = t / (d * 0.5);
  if (q < 1) return -c * 0.5 * (std::sqrt(1 - q * q) - 1) + b;
  const double r = q - 2;
  return c * 0.5 * (std::sqrt(1 - r * r) + 1) + b;
}
