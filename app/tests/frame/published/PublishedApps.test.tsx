import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { skipAnimationsInFile } from "../../support/skipAnimations";

const fake = vi.hoisted(() => ({ apps: vi.fn(), updateApp: vi.fn(), profile: vi.fn(), setProfile: vi.fn() }));
vi.mock("../../../src/hosted/accountApi", () => ({
  accountApi: {
    apps: fake.apps,
    updateApp: fake.updateApp,
    profile: fake.profile,
    setProfile: fake.setProfile,
    rotateKey: vi.fn(),
    deleteApp: vi.fn(),
    domain: vi.fn(),
    setDomain: vi.fn(),
  },
}));
const session = vi.hoisted(() => ({ current: { access_token: "t", user: { id: "u" } } as object | null }));
vi.mock("../../../src/hosted/useSession", () => ({
  useSession: () => session.current,
}));

const { PublishedApps } = await import("../../../src/frame/published/PublishedApps");
const { ProfileForm } = await import("../../../src/frame/published/ProfileForm");

skipAnimationsInFile();
beforeEach(() => {
  vi.clearAllMocks();
  fake.profile.mockResolvedValue({ handle: "eve", displayName: "Eve" });
  fake.updateApp.mockResolvedValue({});
  fake.apps.mockResolvedValue([
    {
      id: "a1",
      title: "garden",
      slug: "garden",
      address: "https://garden.example/",
      url: "/apps/garden",
      status: "live",
      visibility: "public",
      forkable: true,
      views: 3,
      likes: 1,
      cover: true,
      stores: { meta: "https://www.meta.com/experiences/1" },
    },
  ]);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function shown(screenPart = <PublishedApps />) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<QueryClientProvider client={client}>{screenPart}</QueryClientProvider>);
}

describe("published apps", () => {
  it("says to sign in first while signed out, and asks for no apps", () => {
    session.current = null;
    try {
      shown();
      expect(screen.getByText("Sign in above first.")).toBeTruthy();
      expect(fake.apps).not.toHaveBeenCalled();
    } finally {
      session.current = { access_token: "t", user: { id: "u" } };
    }
  });

  it("a cover that fails to load gives way to the title's first letter", async () => {
    shown();
    await screen.findByText("garden.example");
    const picture = document.querySelector("img")!;
    expect(picture.getAttribute("src")).toBe("https://garden.example/cover.png");
    fireEvent.error(picture);
    expect(document.querySelector("img")).toBeNull();
    expect(screen.getByText("G")).toBeTruthy();
  });

  it.each([
    ["the same name", "garden", undefined],
    ["a cancelled prompt", null, undefined],
    ["spaces and capitals", " MyApp ", { slug: "myapp" }],
  ])("rename with %s", async (_name, answer, patch) => {
    vi.spyOn(window, "prompt").mockReturnValue(answer);
    shown();
    await screen.findByText("garden.example");
    fireEvent.click(screen.getByRole("button", { name: "Manage" }));
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    expect(window.prompt).toHaveBeenCalledWith(
      'A new name for "garden". It is the app\'s address: lowercase letters, digits and dashes.',
      "garden",
    );
    if (patch) await vi.waitFor(() => expect(fake.updateApp).toHaveBeenCalledWith("a1", patch));
    else expect(fake.updateApp).not.toHaveBeenCalled();
  });

  it("a cleared store field is sent empty over the stored pages; tags drop empty items", async () => {
    shown();
    await screen.findByText("garden.example");
    fireEvent.click(screen.getByRole("button", { name: "Manage" }));
    fireEvent.click(screen.getByRole("button", { name: "Store pages (1)" }));
    fireEvent.change(screen.getByDisplayValue("https://www.meta.com/experiences/1"), {
      target: { value: "" },
    });
    fireEvent.click(screen.getAllByRole("button", { name: "Save" }).at(-1)!);
    await vi.waitFor(() => expect(fake.updateApp).toHaveBeenCalledWith("a1", { stores: { meta: "" } }));
    fireEvent.change(screen.getByLabelText("Tags"), { target: { value: "a, , b," } });
    fireEvent.click(screen.getAllByRole("button", { name: "Save" })[0]);
    await vi.waitFor(() =>
      expect(fake.updateApp).toHaveBeenCalledWith("a1", { category: null, tags: ["a", "b"] }),
    );
  });
});

it("expands the profile's save error under the form, like the other errors", async () => {
  fake.setProfile.mockRejectedValue(new Error("That handle is taken."));
  shown(<ProfileForm />);
  fireEvent.change(await screen.findByLabelText("Handle"), { target: { value: "eve2" } });
  fireEvent.click(screen.getByRole("button", { name: "Save" }));
  const error = await screen.findByText("That handle is taken.");
  // An expanding element keeps its own layout context.
  expect(error.style.display).toBe("flow-root");
});
