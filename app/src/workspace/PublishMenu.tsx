// The header's publish menu belongs to the frame, which this page never imports; the frame lends
// it here once at start-up and the header draws whatever was lent (nothing before that).
import { createElement, type ComponentType } from "react";
import type { Project } from "../agent";

export interface PublishMenuProps {
  project: Project;
  native?: boolean;
}

let lent: ComponentType<PublishMenuProps> | null = null;

export function lendPublishMenu(component: ComponentType<PublishMenuProps>): void {
  lent = component;
}

export function PublishMenu(props: PublishMenuProps) {
  return lent ? createElement(lent, props) : null;
}
