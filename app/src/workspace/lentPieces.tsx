// Pieces of the frame that the project page draws: the publish menu and the header's feedback and
// survey buttons. The page never imports the frame, so the frame lends them as the page loads; until
// then (and in tests of the page alone) they draw nothing.
import { createElement, type ComponentType } from "react";
import type { Project } from "../agent";

export interface PublishMenuProps {
  project: Project;
  native?: boolean;
}

interface Lent {
  PublishMenu?: ComponentType<PublishMenuProps>;
  FeedbackButton?: ComponentType;
  SurveyButton?: ComponentType;
}

const lent: Lent = {};

export function lendToWorkspace(pieces: Lent): void {
  Object.assign(lent, pieces);
}

export function PublishMenu(props: PublishMenuProps) {
  return lent.PublishMenu ? createElement(lent.PublishMenu, props) : null;
}

export function FeedbackButton() {
  return lent.FeedbackButton ? createElement(lent.FeedbackButton) : null;
}

export function SurveyButton() {
  return lent.SurveyButton ? createElement(lent.SurveyButton) : null;
}
