/*
 * Program entry: registers the application and editor factories, then hands control to JUCE's
 * main, so both hooks are set before JUCE creates the application.
 */
#include "app/StndlPluginApp.h"
#include "editor/HushwaveEditor.h"
#include "processor/HushwaveProcessor.h"

namespace
{
// The application factory that JUCE calls once, before initialise.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}
} // namespace

int main (int argc, char* argv[])
{
    cmn::StndlPluginApp::noteSignalsIgnoredAtStart();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    HushwaveProcessor::setEditorFactory (&HushwaveEditor::create);
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
