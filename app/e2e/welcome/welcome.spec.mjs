// The welcome questions and the feedback dialog end to end: the page built against the hosted
// stand-in (which keeps answers and feedback), the fake shell and the stand-in agent. Fake timers
// bring the questions' 20-second offer at once.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, requestsSeen, screenshot, useHostedWorld } from "../support/index.mjs";

/* global localStorage -- in the page */
const timeout = 120_000;
const world = useHostedWorld();

/** Opens the home screen with the questions unanswered and fake timers; `record` is stored first. */
async function openHome({ email, record, path = "/" } = {}) {
  const { secrets, session } = email ? await world.signedIn(email) : { secrets: {} };
  const app = await openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    welcome: "ask",
    path,
    shell: { sidecar: world.agent.sidecar, secrets },
    prepare: async (context) => {
      await context.clock.install();
      if (record)
        await context.addInitScript((text) => {
          try {
            localStorage.setItem("quillmoor.welcome", text);
          } catch {
            // A document without storage of its own (a blank page) needs no setting.
          }
        }, JSON.stringify(record));
    },
  });
  return { ...app, session };
}

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("quillmoor.welcome")));
const survey = (page) => page.getByRole("dialog", { name: "Welcome. Four quick questions?" });
const chip = (page, name) => survey(page).getByRole("button", { name, exact: true });

async function offered(page) {
  await page.getByRole("button", { name: "Answer four quick questions" }).waitFor();
  await page.clock.fastForward(20_000);
  await survey(page).waitFor();
}

/**
 * Waits for the questions to leave the page. The fake clock moves the page's `performance.now` but
 * not the document's animation timeline, so once it has been moved on, an exit animation started
 * from the page's time would wait that long in real time; the animations are finished instead
 * (all but endless ones, such as a spinner still turning elsewhere on the page, which cannot be).
 */
async function left(page) {
  await eventually(async () => {
    await page.evaluate(() => {
      for (const animation of document.getAnimations())
        if (Number.isFinite(animation.effect?.getComputedTiming().endTime)) animation.finish();
    });
    return (await survey(page).count()) === 0;
  }, "the questions closed");
}

/**
 * Moves the page's clock past the questions' offer, and waits until the test has heard of every
 * request the page made meanwhile; answers whether the page asked for the questions' code, as it
 * does when it offers them for the first time. An offer of questions already shown draws them as the
 * clock moves.
 */
async function pastTheOffer(page) {
  const asked = [];
  const record = (request) => asked.push(new URL(request.url()).pathname);
  page.on("request", record);
  try {
    await page.clock.fastForward(25_000);
    await requestsSeen(page);
  } finally {
    page.off("request", record);
  }
  return asked.some((path) => path.includes("/SurveyDialog-"));
}

const closings = [
  ["Escape", (page) => page.keyboard.press("Escape")],
  ["Not now", (page) => survey(page).getByRole("button", { name: "Not now" }).click()],
  ["the close button", (page) => survey(page).getByRole("button", { name: "Close the questions" }).click()],
  ["a click beside the panel", (page) => page.mouse.click(8, 8)],
];

describe("the welcome questions", () => {
  for (const [way, close] of closings)
    it(`close on ${way}, unanswered, and are not offered again in this page`, { timeout }, async () => {
      const app = await openHome();
      const { page } = app;
      await offered(page);
      await close(page);
      await left(page);
      assert.equal(await stored(page), null);
      await pastTheOffer(page);
      assert.equal(await survey(page).count(), 0);
      // Still unanswered: the headers' button opens them again.
      await page.getByRole("button", { name: "Answer four quick questions" }).click();
      await survey(page).waitFor();
      await app.close();
    });

  it("are offered after 20 s; signed out the answers stay here, unsent", { timeout }, async () => {
    const { page, close } = await openHome();
    await offered(page);
    await survey(page)
      .getByText(/^Kept on this computer, and with your Quillmoor account once you sign in\./)
      .waitFor();

    await chip(page, "Meta Quest").click();
    await chip(page, "Not yet").click();
    assert.equal(await chip(page, "Meta Quest").getAttribute("aria-pressed"), "false");
    await chip(page, "Meta Quest").click();
    assert.equal(await chip(page, "Not yet").getAttribute("aria-pressed"), "false");
    await chip(page, "Other").click();
    await survey(page).getByLabel("Where you heard about Quillmoor").fill("<b>a forum</b>");
    await chip(page, "Games").click();
    await screenshot(page, "welcome-questions");
    await survey(page).getByRole("button", { name: "Send answers" }).click();
    await page.getByText("Thank you.").waitFor();
    assert.deepEqual(await stored(page), {
      answers: { source: ["other"], goal: ["games"], headset: ["quest"], source_other: "b a forum /b" },
      sent: false,
    });
    await page.getByRole("button", { name: "Answer four quick questions" }).waitFor({ state: "detached" });
    await close();
  });

  it("sends answers kept unsent once the user is signed in, and marks them sent", { timeout }, async () => {
    const record = { answers: { goal: ["art"], role: ["designer"] }, sent: false };
    const { page, close, session } = await openHome({ email: "later@quillmoor.example", record });
    await eventually(async () => (await stored(page))?.sent === true, "the record marked sent");
    const answers = await (
      await fetch(`${world.hosted.url}/api/account/welcome`, {
        headers: { authorization: `Bearer ${session.access_token}` },
      })
    ).json();
    assert.deepEqual(answers.answers, record.answers);
    assert.equal(await pastTheOffer(page), false);
    assert.equal(await survey(page).count(), 0);
    await close();
  });

  it("are not asked of a user who answered on another computer", { timeout }, async () => {
    const { session } = await world.signedIn("elsewhere@quillmoor.example");
    await fetch(`${world.hosted.url}/api/account/welcome`, {
      method: "PUT",
      headers: { authorization: `Bearer ${session.access_token}`, "content-type": "application/json" },
      body: JSON.stringify({ headset: ["vision_pro"] }),
    });
    const { page, close } = await openHome({ email: "elsewhere@quillmoor.example" });
    await eventually(async () => (await stored(page))?.sent === true, "the answers kept here");
    assert.deepEqual((await stored(page)).answers, { headset: ["vision_pro"] });
    assert.equal(await pastTheOffer(page), false);
    assert.equal(await survey(page).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Answer four quick questions" }).count(), 0);
    await close();
  });
});

describe("the feedback dialog", () => {
  it(
    "sends from the home screen signed in without a contact, in order, with the version",
    { timeout },
    async () => {
      const { page, close, session } = await openHome({
        email: "feedback@quillmoor.example",
        record: { answers: { goal: ["games"] }, sent: true },
      });
      await page.getByRole("button", { name: "Feedback" }).click();
      const dialog = page.getByRole("dialog");
      await dialog.getByPlaceholder("A product configurator, a training, a game…").fill("A museum tour");
      await dialog.getByRole("button", { name: "Too slow", exact: true }).click();
      await dialog
        .getByPlaceholder("What happened, what you expected, what is missing.")
        .fill("The preview stalls.");
      assert.equal(await dialog.getByLabel("Your email").count(), 0);
      const sent = world.hosted.inbox.appFeedback.length;
      await dialog.getByRole("button", { name: "Send to the maker" }).click();
      await dialog.getByText("Thank you. It reached me.").waitFor();
      const { userId, ...body } = world.hosted.inbox.appFeedback[sent];
      assert.deepEqual(Object.entries(body), [
        ["message", "The preview stalls."],
        ["building", "A museum tour"],
        ["blocked", "slow"],
        ["mayReply", true],
        ["appVersion", "0.21.4"],
      ]);
      assert.ok(userId);
      assert.equal(session.user.email, "feedback@quillmoor.example");
      await close();
    },
  );

  it(
    "sends from the project page signed out with a contact; a failure keeps the form",
    { timeout },
    async () => {
      const project = await world.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Feedback Room", template: "react-xr-developer" }),
      });
      const { page, close } = await openHome({
        path: `/projects/${project.id}`,
        record: { answers: { goal: ["games"] }, sent: false },
      });
      await page.getByRole("button", { name: "Feedback" }).click();
      const dialog = page.getByRole("dialog");
      const message = dialog.getByPlaceholder("What happened, what you expected, what is missing.");
      await message.fill("Where is the export?");
      await dialog.getByLabel("Your email").fill("reader@example.com");
      world.hosted.scriptAnswer("POST /api/feedback/app", { status: 503, message: "The inbox is full." });
      await dialog.getByRole("button", { name: "Send to the maker" }).click();
      await dialog.getByText("The inbox is full.").waitFor();
      assert.equal(await message.inputValue(), "Where is the export?");
      await screenshot(page, "feedback-failed");
      world.hosted.scriptAnswer("POST /api/feedback/app", null);

      const sent = world.hosted.inbox.appFeedback.length;
      await dialog.getByRole("button", { name: "Send to the maker" }).click();
      await dialog.getByText("Thank you. It reached me.").waitFor();
      const { userId, ...body } = world.hosted.inbox.appFeedback[sent];
      assert.equal(userId, null);
      assert.deepEqual(body, {
        message: "Where is the export?",
        mayReply: true,
        contact: "reader@example.com",
        appVersion: "0.21.4",
      });
      await close();
    },
  );
});
