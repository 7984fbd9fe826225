import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BlobMedia } from "../../../src/runs/assets/BlobMedia";

let made: string[];
let revoked: string[];

beforeEach(() => {
  made = [];
  revoked = [];
  let count = 0;
  vi.stubGlobal(
    "URL",
    class extends URL {
      static createObjectURL = () => {
        const url = `blob:test/${++count}`;
        made.push(url);
        return url;
      };
      static revokeObjectURL = (url: string) => void revoked.push(url);
    },
  );
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("BlobMedia", () => {
  it.each(["image", "audio", "video"])("a %s revokes its URL when it goes away", (kind) => {
    const view = render(<BlobMedia blob={new Blob(["x"])} kind={kind} alt="shown" />);
    const element = view.container.firstElementChild as HTMLElement & { src: string };
    expect(element.getAttribute("src")).toBe("blob:test/1");
    view.unmount();
    expect(revoked).toEqual(["blob:test/1"]);
  });

  it("lets go of the media before revoking when the blob changes", () => {
    const view = render(<BlobMedia blob={new Blob(["a"])} kind="video" alt="clip" />);
    const video = view.container.querySelector("video") as HTMLVideoElement;
    view.rerender(<BlobMedia blob={new Blob(["b"])} kind="video" alt="clip" />);
    expect(HTMLMediaElement.prototype.pause).toHaveBeenCalledTimes(1);
    expect(HTMLMediaElement.prototype.load).toHaveBeenCalledTimes(1);
    expect(revoked).toEqual(["blob:test/1"]);
    expect(video.getAttribute("src")).toBe("blob:test/2");
    view.unmount();
    expect(revoked).toEqual(["blob:test/1", "blob:test/2"]);
    expect(made).toHaveLength(2);
  });
});
