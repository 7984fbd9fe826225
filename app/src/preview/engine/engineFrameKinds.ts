// The texts of each native engine kind the frame panel shows.
export type EngineKind = "unity" | "visionos" | "unreal";

export interface EngineFrameKind {
  label: string;
  title: string;
  editor: string;
  capture: string;
  starting: string;
  slow: string;
  first: string;
  alt: string;
  hint: string;
}

export const engineFrameKinds: Record<EngineKind, EngineFrameKind> = {
  unity: {
    label: "Unity",
    title: "A frame of play mode from a Unity Editor that runs without a window",
    editor: "Unity",
    capture: "Capture a frame",
    starting: "Starting the Editor…",
    slow: "The first frame takes a few minutes: the Editor opens the project and compiles it.",
    first: " (Unity opens it and compiles it)",
    alt: "The main camera's view in play mode",
    hint: "Capture a frame to see the scene as the main camera sees it in play mode, in a simulated workshop that stands in for your room. The agent uses the same check after every change.",
  },
  visionos: {
    label: "Vision Pro",
    title: "The visionOS Simulator's screen",
    editor: "Xcode",
    capture: "Run in the simulator",
    starting: "Building…",
    slow: "The first build takes a minute.",
    first: " (Xcode builds it)",
    alt: "The app in the visionOS Simulator",
    hint: "Run the app to see its window and its space in the visionOS Simulator. The agent uses the same check after every change.",
  },
  unreal: {
    label: "Unreal",
    title: "A screenshot of the game, from where the person's eyes start",
    editor: "Unreal Engine",
    capture: "Take a picture",
    starting: "Building the level…",
    slow: "The first picture on a computer takes many minutes while Unreal prepares its shaders; later ones are quick. A game window opens for a moment.",
    first: " (Unreal builds the level from its script)",
    alt: "The game, from where the person's eyes start",
    hint: "Take a picture to see the level as the game shows it from where the person's eyes start. The agent uses the same check after every change.",
  },
};

/** The kind's texts; an unknown kind reads as Unity rather than failing the page. */
export const engineFrameKind = (kind: string): EngineFrameKind =>
  Object.hasOwn(engineFrameKinds, kind) ? engineFrameKinds[kind as EngineKind] : engineFrameKinds.unity;
