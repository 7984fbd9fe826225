// The welcome survey, its header button and the feedback button. Not offered yet: nothing is drawn.

export function WelcomeSurvey() {
  return null;
}

export function SurveyButton() {
  return null;
}

export function FeedbackButton() {
  return null;
}
