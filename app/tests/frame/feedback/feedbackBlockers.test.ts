import { expect, it } from "vitest";
import { feedbackRecord, type FeedbackFields } from "../../../src/frame/feedback/feedbackBlockers";

const fields: FeedbackFields = {
  building: "",
  blocked: null,
  message: "It crashed",
  mayReply: true,
  contact: " me@x.example ",
};

it.each([
  [
    "signed out with a contact",
    fields,
    false,
    { message: "It crashed", mayReply: true, contact: "me@x.example" },
  ],
  ["signed in: no contact", fields, true, { message: "It crashed", mayReply: true }],
  [
    "no reply wanted: no contact",
    { ...fields, mayReply: false },
    false,
    { message: "It crashed", mayReply: false },
  ],
  [
    "building and category in order",
    { ...fields, building: "A game", blocked: "slow", contact: "" },
    false,
    { message: "It crashed", building: "A game", blocked: "slow", mayReply: true },
  ],
])("%s", (_name, given, signedIn, expected) => {
  const record = feedbackRecord(given, signedIn);
  expect(record).toEqual(expected);
  expect(Object.keys(record)).toEqual(Object.keys(expected));
});
