// A message from the preview frame's window, as the page's listeners hear it.
import { act } from "@testing-library/react";

export const messageFromFrame = (frameWindow: unknown, data: Record<string, unknown>) =>
  act(() => {
    window.dispatchEvent(
      new MessageEvent("message", {
        data: { type: "quillmoor-xr", ...data },
        source: frameWindow as Window,
      }),
    );
  });
