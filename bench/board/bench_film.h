#pragma once
// The caption sentences of a demo film that both benchmarks have their learners say.

#include <string>
#include <vector>

inline const std::vector<std::string> FILM = {
    "Good morning Leo, did you sleep well?",
    "I had a strange dream about the sea.",
    "Come and eat your breakfast before it gets cold.",
    "Where is my red backpack?",
    "It is under the table next to the door.",
    "We have to hurry or we will miss the bus.",
    "Look at that little bird on the fence.",
    "Can I take it home with me?",
    "No, it belongs to the forest.",
    "The teacher wants to see you after class.",
    "Did I do something wrong?",
    "You were very brave yesterday.",
    "Let's go to the beach this weekend.",
    "I can't find my grandmother's old key.",
    "Maybe the cat took it again.",
    "Please close the window, it is raining.",
    "My brother plays the piano every night.",
    "How many stars can you count?",
    "Twenty seven, and one more over there.",
    "Don't be afraid of the dark.",
    "The old lighthouse is closed today.",
    "We found a map inside the bottle.",
    "Follow the river until you see the bridge.",
    "Quick, hide behind the big rock!",
    "Thank you for helping me, my friend.",
    "I will never forget this summer.",
    "The captain is waiting on the ship.",
    "Why is the sky so orange tonight?",
    "Put on your coat, it is cold outside.",
    "Goodbye Leo, see you tomorrow.",
};
