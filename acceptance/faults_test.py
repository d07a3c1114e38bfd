"""What a person meets when the disk is full or two instances run at once:
the viewer's Save As and the designer's save and bitmap export onto a full
disk (a small tmpfs, so a superuser's run only) say which file and that the
disk is full, keep the old file and leave nothing beside it; the browser's
thumbnail cache on a full disk is kept for a later start, and the message
names the cache file and the full disk; two browsers, and two designers, on
one home keep each one's setting. The scenarios are those of the
measurements (faults_measure.py), which print their figures as they go."""
import faults_measure


class ViewerDiskFull(faults_measure.ViewerDiskFull):
    pass


class BrowserDiskFull(faults_measure.BrowserDiskFull):
    pass


class DesignerDiskFull(faults_measure.DesignerDiskFull):
    # The bitmap, which the designer writes itself.
    EXPORTS = ("bmp",)


class TwoBrowsers(faults_measure.TwoBrowsers):
    pass


class TwoDesigners(faults_measure.TwoDesigners):
    pass
