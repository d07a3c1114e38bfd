// Fitting of cubic Bezier chains to digitised points (freehand strokes), and
// the vector operations on double points shared with the nearest-point search.
#pragma once

#include "kmf/records/points.h"
#include "kmf/records/mega_ppline.h"

// Fits d[0..n-1] (n >= 2) with a chain of cubics whose squared error stays
// below error. out receives a line whose point and type arrays come from the
// C heap (calloc; release with free); its closed flag is left as it was.
tagMEGAPLINE* FitBezierCurve(tagMEGAPLINE* out, const tagFCPOINT* d, int n, double error);

// Pieces of the fitter.
struct KmfFitOutput; // the growing output line
void FitBezierRange(const tagFCPOINT* d, int first, int last, tagFCPOINT t1, tagFCPOINT t2, double error,
                    KmfFitOutput& out);
void SolveBezierHandles(const tagFCPOINT* d, int first, int last, const double* u, tagFCPOINT t1, tagFCPOINT t2,
                        tagFCPOINT cubic[4]);
void ReparameterizeRange(const tagFCPOINT* d, int first, int last, const double* u, const tagFCPOINT cubic[4],
                         double* uOut);
double NewtonParameterStep(const tagFCPOINT cubic[4], tagFCPOINT p, double u);
void ChordLengthParameters(const tagFCPOINT* d, int first, int last, double* u);
double MaxFitError(const tagFCPOINT* d, int first, int last, const tagFCPOINT cubic[4], const double* u, int* split);
tagFCPOINT StartTangent(const tagFCPOINT* d, int index);
tagFCPOINT EndTangent(const tagFCPOINT* d, int index);
tagFCPOINT SplitTangent(const tagFCPOINT* d, int index);
void AppendFittedCubic(const tagFCPOINT cubic[4], KmfFitOutput& out);
tagFCPOINT EvalBezierDegree(int degree, const tagFCPOINT* v, double t);
double Bernstein0(double u);
double Bernstein1(double u);
double Bernstein2(double u);
double Bernstein3(double u);

// Vector operations.
void VecNegate(tagFCPOINT* v);
double VecLengthSquared(const tagFCPOINT* v);
double VecLength(const tagFCPOINT* v);
void VecNormalize(tagFCPOINT* v);
void VecScaleTo(tagFCPOINT* v, double length);
void VecAdd(const tagFCPOINT* a, const tagFCPOINT* b, tagFCPOINT* out);
void VecSub(const tagFCPOINT* a, const tagFCPOINT* b, tagFCPOINT* out);
double VecDot(const tagFCPOINT* a, const tagFCPOINT* b);
double VecDistance(const tagFCPOINT* a, const tagFCPOINT* b);
void VecMul(const tagFCPOINT* a, double s, tagFCPOINT* out);
tagFCPOINT VecSum(tagFCPOINT a, tagFCPOINT b);
tagFCPOINT VecDifference(tagFCPOINT a, tagFCPOINT b);
tagFCPOINT VecScaled(tagFCPOINT a, double s);
