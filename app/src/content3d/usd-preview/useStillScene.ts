// Loads a project's USD scene into a viewer in the given box: its file list, the files, then the
// viewer's own load. Leaving cancels the load and disposes what it made; a reload is a new mount.
import { useEffect, useState, type RefObject } from "react";
import { api } from "../../agent";
import type { UsdLoadResult } from "../usd/loadUsd";
import type { UsdWarning } from "../usd/types";
import type { UsdViewer } from "../usd/viewer";
import { downloadSceneFiles } from "./downloadSceneFiles";
import { messageOf } from "../../ui/errorMessage";

export const DOWNLOAD_SHARE = 0.3;

export interface StillScene {
  progress: number;
  warnings: UsdWarning[];
  ready: boolean;
  problem: string | null;
  viewer: UsdViewer | null;
  result: UsdLoadResult | null;
}

const initial: StillScene = {
  progress: 0,
  warnings: [],
  ready: false,
  problem: null,
  viewer: null,
  result: null,
};

export function useStillScene(
  box: RefObject<HTMLDivElement | null>,
  projectId: string,
  path: string,
  onAnimated?: (animated: boolean) => void,
): StillScene {
  const [state, setState] = useState<StillScene>(initial);
  useEffect(() => {
    const controller = new AbortController();
    const { signal } = controller;
    let viewer: UsdViewer | null = null;
    let result: UsdLoadResult | null = null;
    const update = (change: Partial<StillScene>) => {
      if (!signal.aborted) setState((current) => ({ ...current, ...change }));
    };
    // The viewer's code and the USD module are fetched and compiled while the files download.
    const viewerCode = import("../usd/viewer");
    viewerCode.catch(() => undefined);
    void import("../usd/compileUsdModule")
      .then(({ compileUsdModule }) => compileUsdModule())
      .catch(() => undefined);
    void (async () => {
      try {
        const list = await api.usd.files(projectId, path, signal);
        onAnimated?.(list.animated === true);
        const files = await downloadSceneFiles(projectId, list.files ?? [], signal, (fraction) =>
          update({ progress: DOWNLOAD_SHARE * fraction }),
        );
        const { createViewer } = await viewerCode;
        if (signal.aborted || !box.current) return;
        viewer = createViewer(box.current, { background: "#0a0a0a" });
        result = await viewer.load(path, {
          files,
          textures: "full",
          maxTextureSize: 2048,
          signal,
          onProgress: ({ fraction }) =>
            update({ progress: DOWNLOAD_SHARE + (1 - DOWNLOAD_SHARE) * fraction }),
        });
        update({ progress: 1, ready: true, warnings: [...result.info.warnings], viewer, result });
        const loaded = result;
        await loaded.complete.catch(() => undefined);
        update({ warnings: [...loaded.info.warnings] });
      } catch (error) {
        if (signal.aborted) return;
        viewer?.clear();
        update({ problem: messageOf(error), ready: false });
      }
    })();
    return () => {
      controller.abort();
      result?.dispose();
      viewer?.dispose();
    };
    // The animated flag's callback is the caller's and may change without a reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [box, projectId, path]);
  return state;
}
