// Parameter of the point of a cubic Bezier nearest to a given point, by
// root finding on the degree-5 stationarity polynomial in Bezier form.
#pragma once

#include "kmf/records/points.h"

double NearestBezierParam(int x, int y, const tagPOINT* v);
double NearestBezierParamD(tagFCPOINT p, const tagFCPOINT* v);

// Pieces of the search.
void DistancePolynomial(tagFCPOINT p, const tagFCPOINT* v, tagFCPOINT w[6]);
// Writes at most capacity roots; returns how many were written.
int FindBezierRoots(const tagFCPOINT* w, int degree, double* out, int capacity, int depth);
int CountCrossings(const tagFCPOINT* w, int degree);
int IsControlPolygonFlat(const tagFCPOINT* w, int degree);
double ChordXIntercept(const tagFCPOINT* w, int degree);
// Curve point at t (degree <= 5); the halves' control points when asked.
tagFCPOINT SplitBezierDegree(const tagFCPOINT* v, int degree, double t, tagFCPOINT* left, tagFCPOINT* right);
