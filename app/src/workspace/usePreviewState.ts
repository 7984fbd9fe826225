// The project page's preview: starting it (the last user action wins), the frame and its reloads,
// the scene panel and the selected scene object, the picks from the preview, and the Design and
// Animate modes that run on top of it.
import { useQuery } from "@tanstack/react-query";
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { api, type CodeSelection } from "../agent";
import { fileKeys } from "../agent/files";
import { useCodeFragment, type CodeWorkspace } from "../code/codeWorkspace";
import { postToPreview, usePreviewMessages, type PreviewFrameRef } from "../preview/bridge";
import { fixturePaths } from "../preview/fixtures";
import type { PreviewTarget } from "../preview/PreviewPane";
import type { SceneNode } from "../preview/sceneRows";
import { useUiDesigner, type UiDesignState } from "../preview/design/useUiDesigner";
import { accountApi } from "../settings/hosted/hostedAccount";
import { confirmAction } from "../shell/dialogs";
import type { WorkspaceView } from "./workspace";
import { messageOf } from "../ui/errorMessage";

export const closeAnimationQuestion = "Close animation? Save your take first to keep your edits.";

const glassesFiles = ["lib/toolkit.tsx", "metro.config.js"];
const previewToolsFile = "xr-dev.js";

/** Loads the motion editor's chunk; the page's lazy component uses the same import. */
export const loadMotionEditor = () => import("../motion/MotionEditor");

export interface LiveMode {
  open: boolean;
  opening: boolean;
  error: string | null;
}

export interface PreviewState {
  address: string | null;
  /** Rises with every new frame; the frame and the XR bar are created anew when it changes. */
  reloadCount: number;
  reload: () => void;
  /** A preview start runs. */
  starting: boolean;
  startError: string | null;
  start: (target: PreviewTarget) => void;
  clearAddress: () => void;
  frameRef: PreviewFrameRef;
  /** The current frame element, for the code pane's highlight messages. */
  frame: HTMLIFrameElement | null;
  setFrame: (frame: HTMLIFrameElement | null) => void;
  sceneOpen: boolean;
  toggleScene: () => void;
  selectedSceneId: string | null;
  selectSceneNode: (node: SceneNode) => void;
  glasses: boolean;
  /** Design and Animate are offered: a web project with the preview tools, not the glasses template. */
  liveModes: boolean;
  fixtures: string[];
  design: LiveMode;
  /** Design open and Animate not open. */
  designerActive: boolean;
  designer: UiDesignState;
  /** The lighter file-change callback the designer and the motion editor use. */
  onFragment: (path: string, text: string) => void;
  toggleDesign: () => void;
  closeDesign: () => void;
  animate: LiveMode & { selection: string | null };
  toggleAnimate: () => void;
  openAnimateWith: (id: string) => void;
}

export interface PreviewStateOptions {
  projectId: string;
  native: boolean;
  view: WorkspaceView;
  setView: (view: WorkspaceView) => void;
  viewIntentsRef: RefObject<number>;
  reloadCount: number;
  reload: () => void;
  code: CodeWorkspace;
  running: boolean;
  setSelection: (selection: CodeSelection | null) => void;
}

const closedMode: LiveMode = { open: false, opening: false, error: null };

export function usePreviewState({
  projectId,
  native,
  view,
  setView,
  viewIntentsRef,
  reloadCount,
  reload,
  code,
  running,
  setSelection,
}: PreviewStateOptions): PreviewState {
  const onFragment = useCodeFragment(projectId);
  const files = useQuery({
    queryKey: fileKeys.files(projectId),
    queryFn: () => api.projects.files(projectId),
  }).data;
  const fileList = files ?? [];
  const glasses = glassesFiles.every((path) => fileList.includes(path));
  const liveModes = !native && !glasses && fileList.includes(previewToolsFile);

  const [address, setAddress] = useState<string | null>(null);
  const [pending, setPending] = useState(0);
  const [startError, setStartError] = useState<string | null>(null);
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const [frame, setFrameElement] = useState<HTMLIFrameElement | null>(null);
  const setFrame = useCallback((element: HTMLIFrameElement | null) => {
    frameRef.current = element;
    setFrameElement(element);
  }, []);
  const [sceneOpen, setSceneOpen] = useState(false);
  const [selectedSceneId, setSelectedSceneId] = useState<string | null>(null);
  const [design, setDesign] = useState<LiveMode>(closedMode);
  const [viewBeforeDesign, setViewBeforeDesign] = useState<WorkspaceView>("code");
  const [animate, setAnimate] = useState<LiveMode>(closedMode);
  const [animateSelection, setAnimateSelection] = useState<string | null>(null);
  const viewNow = useRef(view);
  useLayoutEffect(() => {
    viewNow.current = view;
  });

  /**
   * The start call: ask the agent for the preview and, only when nothing was started or switched
   * since, show it. An overtaken start is dropped entirely, its address and its error included.
   */
  const startCall = async (
    prepare: Promise<unknown>,
    onStarted: (url: string) => void,
  ): Promise<string | null> => {
    const intent = ++viewIntentsRef.current;
    setPending((count) => count + 1);
    try {
      await prepare;
      const token = await accountApi.token().catch(() => null);
      const { url } = await api.projects.startPreview(projectId, token);
      if (intent !== viewIntentsRef.current) return null;
      setAddress(url);
      reload();
      onStarted(url);
      return null;
    } catch (error) {
      return intent === viewIntentsRef.current ? messageOf(error) : null;
    } finally {
      setPending((count) => count - 1);
    }
  };

  const start = (target: PreviewTarget) => {
    setStartError(null);
    void startCall(Promise.resolve(), () => setView(target)).then(setStartError);
  };

  const toggleDesign = () => {
    if (design.open) return closeDesign();
    setDesign({ open: false, opening: true, error: null });
    let opened = false;
    void startCall(api.captures.updateTools(projectId), () => {
      opened = true;
      setViewBeforeDesign(viewNow.current);
      setView("preview");
    }).then((error) => setDesign({ open: opened, opening: false, error }));
  };

  const closeDesign = () => {
    setDesign(closedMode);
    setView(viewBeforeDesign === "compare" ? "code" : viewBeforeDesign);
  };

  const openAnimate = () => {
    setAnimate({ open: false, opening: true, error: null });
    let opened = false;
    void startCall(Promise.all([loadMotionEditor(), api.captures.updateTools(projectId)]), () => {
      opened = true;
      setView("preview");
    }).then((error) => setAnimate({ open: opened, opening: false, error }));
  };

  const toggleAnimate = () => {
    if (!animate.open) return openAnimate();
    void confirmAction(closeAnimationQuestion).then((ok) => {
      if (ok) setAnimate(closedMode);
    });
  };

  const openAnimateWith = (id: string) => {
    setAnimateSelection(id);
    setAnimate({ open: true, opening: false, error: null });
  };

  const designerActive = design.open && !animate.open;
  const designer = useUiDesigner({
    enabled: designerActive && address !== null,
    projectId,
    frame: frameRef,
    running,
    onFragment,
    onSelectCode: setSelection,
  });

  usePreviewMessages(
    frameRef,
    ({ op, fields }) => {
      if (op !== "picked") return;
      setSelectedSceneId(fields.text("id") ?? null);
      const source = fields.text("source");
      if (source !== undefined) code.jumpTo(source);
    },
    address !== null,
  );

  const selectSceneNode = (node: SceneNode) => {
    setSelectedSceneId(node.id);
    postToPreview(frameRef.current, "select", { id: node.id });
    if (node.source !== undefined) code.jumpTo(node.source);
  };

  return {
    address,
    reloadCount,
    reload,
    starting: pending > 0,
    startError,
    start,
    clearAddress: () => setAddress(null),
    frameRef,
    frame,
    setFrame,
    sceneOpen,
    toggleScene: () => setSceneOpen((open) => !open),
    selectedSceneId,
    selectSceneNode,
    glasses,
    liveModes,
    fixtures: fixturePaths(fileList),
    design,
    designerActive,
    designer,
    onFragment,
    toggleDesign,
    closeDesign,
    animate: { ...animate, selection: animateSelection },
    toggleAnimate,
    openAnimateWith,
  };
}
