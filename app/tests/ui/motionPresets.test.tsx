import { act, cleanup, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { MotionConfig } from "motion/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Collapsible, Reveal, Swap } from "../../src/ui/motionPresets";

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});

afterEach(cleanup);

describe("Reveal", () => {
  it.each([
    ["the number 0", 0, true],
    ["a text", "saved", true],
    ["an empty text", "", false],
    ["false", false, false],
    ["null", null, false],
  ])("with %s shows content: %s", (_case, content, shown) => {
    const view = render(<Reveal>{content}</Reveal>);
    expect(view.container.childElementCount).toBe(shown ? 1 : 0);
  });

  it("animates out when its text becomes empty", async () => {
    const view = render(<Reveal kind="expand">{"Creation failed"}</Reveal>);
    expect(screen.getByText("Creation failed")).toBeTruthy();
    view.rerender(<Reveal kind="expand">{""}</Reveal>);
    await vi.waitFor(() => expect(view.container.childElementCount).toBe(0), { timeout: 5000 });
  });

  it("gives an expanding element its own layout context and starts it open", () => {
    render(<Reveal kind="expand">{"text"}</Reveal>);
    const element = screen.getByText("text");
    expect(element.style.display).toBe("flow-root");
    // Drawn in its parent's first render: already open and free to overflow.
    expect(element.style.overflow).toBe("visible");
    expect(element.style.height).toBe("auto");
  });

  it("fades instead of expanding under reduced motion", () => {
    render(
      <MotionConfig reducedMotion="always">
        <Reveal kind="expand">{"calm"}</Reveal>
      </MotionConfig>,
    );
    expect(screen.getByText("calm").style.display).toBe("");
  });
});

describe("Swap", () => {
  it("replaces its content once the old content has left", async () => {
    const view = render(<Swap id="copy">{"Copy"}</Swap>);
    expect(screen.getByText("Copy").style.opacity).toBe("1");
    view.rerender(<Swap id="copied">{"Copied"}</Swap>);
    await vi.waitFor(() => expect(screen.getByText("Copied")).toBeTruthy(), { timeout: 5000 });
    expect(screen.queryByText("Copy")).toBeNull();
    expect(view.container.childElementCount).toBe(1);
  });
});

describe("Collapsible", () => {
  it("announces its state and shows the content when opened", async () => {
    render(<Collapsible summary="Details">{"inner text"}</Collapsible>);
    const toggle = screen.getByRole("button");
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByText("inner text")).toBeNull();
    act(() => toggle.click());
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByText("inner text")).toBeTruthy();
  });
});
