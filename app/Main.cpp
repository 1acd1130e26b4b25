#include "app/StndlPluginApp.h"

namespace
{
// The application factory that JUCE calls once, before initialise.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}
} // namespace

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
