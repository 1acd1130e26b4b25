#pragma once

#include "online/PluginLatestVersionChecker.h"
#include "render/Render3DManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{

class PluginEditor;
class PluginProcessor;
class PluginControlPanel;
class PluginPresetManager;
class PluginSidePanel;
class PluginStatusBar;
class PluginToolbar;
class PluginPromoBar;

/** Base of every main panel: an opaque area filled with the look's panel colour, laid out by
    the editor below the toolbar and above the status bar. Message thread only.
*/
class PluginPanel : public juce::Component
{
public:
    explicit PluginPanel (PluginEditor& editor);

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Called once by PluginEditor::initialize after the panel is made; the result is unused. */
    virtual bool initialize() { return true; }

protected:
    PluginEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPanel)
};

/** The whole content of the main window: toolbar on top, status bar at the bottom, the product's
    main panel in between with its control panel floating over it, and the side menu. A product
    derives from it, supplies createControlPanel and usually createMainPanel, and builds it in two
    steps: construction, then, once the size is set, initialize().

    Keeps its own size and the control panel's position in the processor, so both survive a
    restart. Message thread only; the render manager is the one part the render thread touches.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ActionListener,
                     public juce::ListBoxModel,
                     public PluginLatestVersionChecker::Listener,
                     public juce::FileDragAndDropTarget
{
public:
    struct MainMenuItem
    {
        juce::String text;
        std::function<void()> action; // message thread, on a later loop turn than the click
    };

    /** Title strip of the side menu: the header colour with the product logo. 250 x 60. */
    class MainMenuHeader : public juce::Component
    {
    public:
        MainMenuHeader (PluginEditor& editor, int logoImageId);

        void paint (juce::Graphics& g) override;
        void resized() override {}

    private:
        PluginEditor& editor;
        juce::Image logo;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuHeader)
    };

    /** Body of the side menu: the list of menu items above a footer with the version. */
    class MainMenuContent : public juce::Component
    {
    public:
        explicit MainMenuContent (PluginEditor& editor);
        ~MainMenuContent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The rows of the editor's main-menu items; the editor is its model and painter. */
        class MainMenuList : public juce::ListBox
        {
        public:
            MainMenuList (MainMenuContent& content, PluginEditor& editor);

            void lookAndFeelChanged() override;
            void paint (juce::Graphics& g) override;

        private:
            void setMenuColours();

            MainMenuContent& content;
            bool contentUpdated = false; // the rows are read on the first paint

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuList)
        };

        /** "Zandrel Hushwave" and "Version <version>, <renderer>" in dim text. */
        class MainMenuFooter : public juce::Component
        {
        public:
            explicit MainMenuFooter (PluginEditor& editor);

            void paint (juce::Graphics& g) override;
            void resized() override {}

            int height = 60; // pixels

        private:
            PluginEditor& editor;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuFooter)
        };

        MainMenuList& getList() noexcept { return *list; }
        MainMenuFooter& getFooter() noexcept { return *footer; }

    private:
        std::unique_ptr<MainMenuList> list;
        std::unique_ptr<MainMenuFooter> footer;
        PluginEditor& editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuContent)
    };

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    /** Second step of construction, after the product has set the size: main panel, control
        panel, size limits, then the editor starts storing its size in the processor.
    */
    void initialize();

    //== juce::Component =======================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    //== juce::ActionListener ==================================================
    void actionListenerCallback (const juce::String& message) override;

    //== Main-menu list model ==================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;

    //== End of an update check ================================================
    /** Shows the new-version dialog when the check found a newer version, the up-to-date
        message in every other case.
    */
    void versionCheckFinished (PluginLatestVersionChecker* checker) override;

    //== Dropped preset files ==================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //== Product hooks =========================================================
    /** Resource id of the product logo (the processor's by default). */
    virtual int getLogoImageId();
    /** Size used when none is stored, before it is raised to the minimum. */
    virtual juce::Point<int> getDefaultSize() { return { 640, 480 }; }
    virtual void getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
    virtual std::unique_ptr<PluginPanel> createMainPanel();
    virtual std::unique_ptr<PluginControlPanel> createControlPanel() = 0;
    virtual std::vector<MainMenuItem>& getMainMenuItems() { return menuItems; }
    virtual void layoutMainPanel (juce::Rectangle<int> area);
    /** Places the control panel at the stored centre fractions, kept inside the main panel. */
    virtual void layoutControlPanel();
    /** Called while the control panel is dragged: stores the new centre (screen coordinates)
        as fractions 0..1 of the main panel and places the panel there.
    */
    virtual void moveControlPanelTo (juce::Point<int> screenPosition);
    /** The update checker made by initialize(): the maker's update server and the well-known
        connectivity sites (tests point it at local servers).
    */
    virtual std::unique_ptr<PluginLatestVersionChecker> createUpdateChecker();

    /** Removes and deletes the promotion bar and lays the editor out again; the bar's dismiss
        action calls it on a later loop turn than the click.
    */
    void closePromoBar();

    //== Parts for the other pieces of the window ===============================
    juce::Render3DManager& getRender3DManager() noexcept { return *render3DManager; }
    PluginProcessor& getPluginProcessor() noexcept { return processor; }
    PluginPanel* getMainPanel() noexcept { return mainPanel.get(); }
    PluginControlPanel* getControlPanel() noexcept { return controlPanel.get(); }
    /** Null only while the editor is being built or deleted. */
    PluginPresetManager* getPresetManager() noexcept { return presetManager.get(); }
    PluginSidePanel* getSidePanel() noexcept { return sidePanel.get(); }
    PluginToolbar* getToolbar() noexcept { return toolbar.get(); }
    PluginStatusBar* getStatusBar() noexcept { return statusBar.get(); }
    bool isInitialised() const noexcept { return initialised; }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }
    int getMenuRowHeight() const noexcept { return menuRowHeight; }
    PluginPromoBar* getPromoBar() noexcept { return promoBar.get(); }
    PluginLatestVersionChecker* getUpdateChecker() noexcept { return updateChecker.get(); }

    /** Shown after the version in the main-menu footer. */
    const juce::String rendererName { "OGL" };

    /** Whether a JUCE application factory is set, i.e. this runs as the stand-alone program. */
    static bool isStandalone();

    /** Heights of the bars laid out by resized() (pixels). */
    static constexpr int toolbarHeight = 30;
    static constexpr int statusBarHeight = 30;

private:
    void buildMainMenuItems();
    void buildSideMenu();
    MainMenuContent* getMainMenuContent() const;
    void runMenuItemLater (int row);
    void openPresetsFolder();
    void checkForUpdateLater();

    std::unique_ptr<juce::Render3DManager> render3DManager;
    PluginProcessor& processor;
    std::unique_ptr<PluginPresetManager> presetManager;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PluginSidePanel> sidePanel;
    std::unique_ptr<PluginToolbar> toolbar;
    juce::Font menuFont;
    int menuRowHeight = 44;
    std::vector<MainMenuItem> menuItems;
    bool initialised = false;
    std::unique_ptr<PluginPanel> mainPanel;
    std::unique_ptr<PluginControlPanel> controlPanel;
    std::unique_ptr<PluginStatusBar> statusBar;
    std::unique_ptr<PluginPromoBar> promoBar;
    std::unique_ptr<PluginLatestVersionChecker> updateChecker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace cmn
