#pragma once
// Makes OpenCV throw where the engine calls it. While armed, every image OpenCV makes fails as it
// does when memory runs out (a cv::Exception from inside the OpenCV call), after `skip` images that
// are still made; a test walks `skip` upward to reach every point of a step where it can fail.
// Images made before the fault was installed are left alone.
#include <opencv2/core.hpp>

#include <atomic>

class OpenCvFault {
public:
    OpenCvFault() : previous_(cv::Mat::getDefaultAllocator()) { cv::Mat::setDefaultAllocator(&allocator_); }
    ~OpenCvFault() { cv::Mat::setDefaultAllocator(previous_); }
    OpenCvFault(const OpenCvFault&) = delete;
    OpenCvFault& operator=(const OpenCvFault&) = delete;

    // The next `skip` images are made, every later one fails, until Disarm.
    void Arm(int skip = 0)
    {
        allocator_.throws = 0;
        allocator_.left = skip;
        allocator_.armed = true;
    }
    void Disarm() { allocator_.armed = false; }
    // Failures since the last Arm.
    int Throws() const { return allocator_.throws; }

private:
    struct Allocator : cv::MatAllocator {
        cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                               cv::UMatUsageFlags usage) const override
        {
            if (armed && left-- <= 0) {
                ++throws;
                CV_Error(cv::Error::StsNoMem, "out of memory (test fault)");
            }
            return std()->allocate(dims, sizes, type, data, step, flags, usage);
        }
        bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
        {
            return std()->allocate(data, flags, usage);
        }
        void deallocate(cv::UMatData* data) const override { std()->deallocate(data); }
        static const cv::MatAllocator* std() { return cv::Mat::getStdAllocator(); }

        mutable std::atomic<bool> armed{false};
        mutable std::atomic<int> left{0};
        mutable std::atomic<int> throws{0};
    };

    Allocator allocator_;
    cv::MatAllocator* previous_;
};
